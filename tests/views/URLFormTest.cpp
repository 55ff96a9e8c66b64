#include "views/URLForm.h"

#include "tests/support/WidgetTests.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString EMail = QStringLiteral("me@example.com");

class URLFormTest : public ::testing::Test
{
protected:
    void SetUp() override { WidgetTestApp(); }

    // Types `text` into an edit at its end, as the keyboard would.
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->end(false);
        QTest::keyClicks(edit, text);
    }
    static void TypeURL(TfrmURL &form, const QString &url)
    {
        form.cmboURL->clearEditText();
        Type(form.cmboURL->lineEdit(), url);
    }
};

} // namespace

TEST_F(URLFormTest, ABareHostIsAnAnonymousURL)
{
    TfrmURL form({"ftp://old.example.com/", "ftp://older.example.com/"}, EMail, false);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Connection to URL");
    EXPECT_EQ(form.cmboURL->count(), 2) << "the history, newest first";
    EXPECT_EQ(form.cmboURL->itemText(0), "ftp://old.example.com/");
    EXPECT_FALSE(form.btnOK->isEnabled()) << "no host yet";
    EXPECT_FALSE(form.ChkHTTP->isEnabled()) << "no web viewer";

    TypeURL(form, "ftp.example.com");
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_EQ(form.editHost->text(), "ftp.example.com");
    EXPECT_EQ(form.editUserName->text(), "anonymous");
    EXPECT_EQ(form.editPassword->text(), EMail);
    EXPECT_EQ(form.editPort->text(), "21");
    EXPECT_TRUE(form.editFolder->text().isEmpty());
    EXPECT_TRUE(form.editFileName->text().isEmpty());
    EXPECT_TRUE(form.ChkFTPAn->isChecked());
    EXPECT_EQ(form.cmboURL->currentText(), "ftp.example.com") << "what the user types stays as typed";
}

TEST_F(URLFormTest, AFullURLFillsThePartsAndThePartsMakeTheURL)
{
    TfrmURL form({}, EMail, false);
    form.show();
    TypeURL(form, "ftp://bob:pa%40ss@ftp.example.com:2121/pub/a.txt");
    EXPECT_EQ(form.editUserName->text(), "bob");
    EXPECT_EQ(form.editPassword->text(), "pa@ss");
    EXPECT_EQ(form.editHost->text(), "ftp.example.com");
    EXPECT_EQ(form.editPort->text(), "2121");
    EXPECT_EQ(form.editFolder->text(), "/pub/");
    EXPECT_EQ(form.editFileName->text(), "a.txt");
    EXPECT_TRUE(form.ChkFTP->isChecked());
    EXPECT_TRUE(form.btnOK->isEnabled());

    // Port 21 leaves the port out.
    form.editPort->selectAll();
    QTest::keyClicks(form.editPort, "21");
    EXPECT_EQ(form.cmboURL->currentText(), "ftp://bob:pa@ss@ftp.example.com/pub/a.txt");

    // FTP anonymous leaves the login out and fills it in.
    form.ChkFTPAn->click();
    EXPECT_EQ(form.editUserName->text(), "anonymous");
    EXPECT_EQ(form.editPassword->text(), EMail);
    EXPECT_EQ(form.cmboURL->currentText(), "ftp://ftp.example.com/pub/a.txt");

    // Back to FTP: a user name typed without a password is kept, not turned back into
    // "anonymous", and is what the connection uses.
    form.ChkFTP->click();
    EXPECT_TRUE(form.editUserName->text().isEmpty());
    Type(form.editUserName, "carol");
    EXPECT_EQ(form.editUserName->text(), "carol");
    EXPECT_TRUE(form.ChkFTP->isChecked());
    EXPECT_EQ(form.Parts().UserName, "carol");
    EXPECT_TRUE(form.Parts().Password.isEmpty());
    EXPECT_EQ(form.Parts().FileName, "a.txt");
}

TEST_F(URLFormTest, AFolderTypedIntoTheHostMovesToTheFolder)
{
    TfrmURL form({}, EMail, false);
    form.show();
    // Pasted whole, the folder moves at once.
    form.editHost->setFocus();
    form.editHost->insert("host/dir");
    Q_EMIT form.editHost->textEdited(form.editHost->text());
    EXPECT_EQ(form.editHost->text(), "host");
    EXPECT_EQ(form.editFolder->text(), "/dir");
    EXPECT_EQ(form.cmboURL->currentText(), "ftp://host/dir");

    // Typed, the '/' moves and the typing goes on in the folder.
    form.editFolder->clear();
    Q_EMIT form.editFolder->textEdited(QString());
    form.editHost->selectAll();
    QTest::keyClicks(form.editHost, "other/");
    EXPECT_EQ(form.editHost->text(), "other");
    EXPECT_EQ(form.editHost->cursorPosition(), 5);
    EXPECT_EQ(form.focusWidget(), form.editFolder);
    QTest::keyClicks(form.editFolder, "dir");
    EXPECT_EQ(form.editFolder->text(), "/dir");
    EXPECT_EQ(form.cmboURL->currentText(), "ftp://other/dir");
    EXPECT_TRUE(form.btnOK->isEnabled());

    // Emptying the host disables OK again, though the URL still splits.
    form.editHost->selectAll();
    QTest::keyClick(form.editHost, Qt::Key_Delete);
    EXPECT_TRUE(form.Valid());
    EXPECT_FALSE(form.btnOK->isEnabled());
}

TEST_F(URLFormTest, HostileURLsDisableOKWithAReasonAndNeverCrash)
{
    TfrmURL form({}, EMail, false);
    form.show();
    struct TCase
    {
        QString URL;
        bool Explained; // a message says why, beside the disabled OK
    };
    const TCase cases[] = {
        {"ftp://host:99999999999999999999/", false},
        {"ftp://host:0/", false},
        {"ftp://host/a%0D%0ADELE%20x", true},
        {"ftp://us%0Aer:pw@host/", true},
        {"ftp://host/nul%00here", true},
        {"ftp://[::1]:21/", true},
        {"ftp://[::1/", false},
        {"gopher://host/", false},
        {"ftp://ho%0Dst/", true},
    };
    for (const TCase &c : cases) {
        form.cmboURL->setEditText(c.URL);
        EXPECT_FALSE(form.btnOK->isEnabled()) << c.URL.toStdString();
        EXPECT_EQ(form.lblProblem->isVisibleTo(&form), c.Explained) << c.URL.toStdString();
        form.btnOK->click();
        EXPECT_TRUE(form.isVisible()) << "OK does nothing: " << c.URL.toStdString();
    }

    const QString huge = "ftp://host/" + QString(100 * 1024, u'a');
    form.cmboURL->setEditText(huge);
    EXPECT_LE(form.cmboURL->currentText().size(), 512);
    EXPECT_EQ(form.editHost->text(), "host");

    // A good URL after them all works again.
    form.cmboURL->setEditText("ftp://host/");
    EXPECT_TRUE(form.btnOK->isEnabled());
    EXPECT_FALSE(form.lblProblem->isVisibleTo(&form));
}
