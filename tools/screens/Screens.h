#pragma once

// The documentation's pictures: every window of the program, shown on a real display
// against the demo server and saved as PNG files. Each window family adds its scenes in
// a file of its own here; a scene registers itself by being defined at namespace scope:
//
//   static const TScreenScene PropertiesOneFile{"properties-one-file", [](TScreenContext &c) {
//       TfrmProperties form(...);
//       c.Save(form, "properties-one-file");
//   }};

#include <QDir>
#include <QPoint>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QWidget;
class TfrmMain;
class TTransferItems;

class TScreenContext
{
public:
    TScreenContext(QString host, quint16 port, QString user, QString password, QDir outFolder);
    ~TScreenContext();
    TScreenContext(const TScreenContext &) = delete;
    TScreenContext &operator=(const TScreenContext &) = delete;

    const QString &Host() const { return FHost; }
    quint16 Port() const { return FPort; }
    const QString &User() const { return FUser; }
    const QString &Password() const { return FPassword; }
    // "ftp://demo:demo@127.0.0.1:2121/"
    QString Url() const;
    // A private folder that stands in for the program folder (options, sites, logs);
    // scenes may write files there.
    QString ProgramFolder() const;

    // The main window, shown at a fixed size and connected to the demo server, with its
    // first listing shown. Made on first use and shared by the scenes.
    TfrmMain &MainWindow();
    TTransferItems &Queue();

    // Shows `window` if it is hidden, lets it lay out and paint, and saves its picture
    // as NAME.png in the output folder. False (and a message) when it cannot be saved.
    bool Save(QWidget &window, const QString &name);
    // Opens `popup` at `at` (a point of `window`), saves the screen area covering the
    // window and the menu as NAME.png, and closes the menu.
    bool SavePopup(QWidget &window, QMenu &popup, QPoint at, const QString &name);
    // Processes events until `ready` holds or `limit` passes; false on the limit.
    bool WaitUntil(const std::function<bool()> &ready,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Processes events for `duration` (animations, late layouts).
    void Settle(std::chrono::milliseconds duration = std::chrono::milliseconds(300));

    int Failures() const { return FFailures; }
    // A scene reports what it could not show; the run ends with a non-zero code.
    void Fail(const QString &message);

private:
    struct TPrivate;
    const QString FHost;
    const quint16 FPort;
    const QString FUser;
    const QString FPassword;
    const QDir FOutFolder;
    int FFailures = 0;
    std::unique_ptr<TPrivate> d;
};

class TScreenScene
{
public:
    using TShoot = std::function<void(TScreenContext &)>;
    // Registers the scene; scenes run in the order of their names.
    TScreenScene(const char *name, TShoot shoot);

    const char *Name() const { return FName; }
    void Shoot(TScreenContext &context) const { FShoot(context); }

private:
    const char *FName;
    TShoot FShoot;
};
