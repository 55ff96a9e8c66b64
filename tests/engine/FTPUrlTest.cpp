#include "engine/FTPUrl.h"

#include <gtest/gtest.h>

namespace {

const QString Email = QStringLiteral("guest@example.org");

TURLParts Split(const QString &url)
{
    TURLParts parts;
    EXPECT_TRUE(SplitURL(url, Email, parts)) << qPrintable(url);
    return parts;
}

void ExpectParts(const TURLParts &parts, const QString &user, const QString &password,
                 const QString &host, int port, const QString &folder, const QString &file)
{
    EXPECT_EQ(parts.UserName, user);
    EXPECT_EQ(parts.Password, password);
    EXPECT_EQ(parts.Host, host);
    EXPECT_EQ(parts.Port, port);
    EXPECT_EQ(parts.Folder, folder);
    EXPECT_EQ(parts.FileName, file);
}

} // namespace

TEST(SplitURLTest, BareHostIsAnonymousFtpWithoutFolder)
{
    ExpectParts(Split("ftp.example.com"), "anonymous", Email, "ftp.example.com", 21, "", "");
    ExpectParts(Split("  ftp.example.com  "), "anonymous", Email, "ftp.example.com", 21, "", "");
    ExpectParts(Split("192.168.1.10"), "anonymous", Email, "192.168.1.10", 21, "", "");
}

TEST(SplitURLTest, FullFtpUrl)
{
    ExpectParts(Split("ftp://bob:secret@files.example.com:2121/pub/a.txt"), "bob", "secret",
                "files.example.com", 2121, "/pub/", "a.txt");
    ExpectParts(Split("FTP://bob:secret@10.0.0.7/pub/sub/"), "bob", "secret", "10.0.0.7", 21,
                "/pub/sub/", "");
}

TEST(SplitURLTest, TrailingSlashAfterHostGivesRootFolder)
{
    ExpectParts(Split("ftp://host"), "anonymous", Email, "host", 21, "", "");
    ExpectParts(Split("ftp://host/"), "anonymous", Email, "host", 21, "/", "");
    ExpectParts(Split("host/readme"), "anonymous", Email, "host", 21, "/", "readme");
}

TEST(SplitURLTest, HttpUrlUsesPortEighty)
{
    ExpectParts(Split("http://www.example.com/dir/page.html"), "anonymous", Email,
                "www.example.com", 80, "/dir/", "page.html");
    ExpectParts(Split("http://www.example.com:8080"), "anonymous", Email, "www.example.com", 8080,
                "", "");
}

TEST(SplitURLTest, PasswordsMayHoldAtSignsAndColons)
{
    ExpectParts(Split("ftp://bob:me@example.org@host/"), "bob", "me@example.org", "host", 21, "/", "");
    ExpectParts(Split("ftp://bob:a:b:c@host"), "bob", "a:b:c", "host", 21, "", "");
    ExpectParts(Split("ftp://bob:@:@host:2121/x"), "bob", "@:", "host", 2121, "/", "x");
}

TEST(SplitURLTest, MissingLoginPartsFallBackToAnonymous)
{
    ExpectParts(Split("ftp://@host"), "anonymous", Email, "host", 21, "", "");
    ExpectParts(Split("ftp://:pw@host"), "anonymous", Email, "host", 21, "", "");
    ExpectParts(Split("ftp://bob@host"), "bob", "", "host", 21, "", "");
    ExpectParts(Split("ftp://bob:@host"), "bob", "", "host", 21, "", "");
    ExpectParts(Split("ftp://host:/pub/"), "anonymous", Email, "host", 21, "/pub/", "");
}

TEST(SplitURLTest, EscapesAreDecodedAfterSplitting)
{
    ExpectParts(Split("ftp://b%40x%3Ay:p%2Fw%3A%40@host/My%20Files/r%C3%A9sum%C3%A9.txt"), "b@x:y",
                "p/w:@", "host", 21, "/My Files/", QString::fromUtf8("résumé.txt"));
    // An escaped slash still separates folder and file, as a server path cannot hold one.
    ExpectParts(Split("ftp://host/pub%2Fa.txt"), "anonymous", Email, "host", 21, "/pub/", "a.txt");
}

TEST(SplitURLTest, DotSegmentsAreResolved)
{
    ExpectParts(Split("ftp://host/pub/../etc/./x"), "anonymous", Email, "host", 21, "/etc/", "x");
    ExpectParts(Split("ftp://host/../../a"), "anonymous", Email, "host", 21, "/", "a");
    ExpectParts(Split("ftp://host/pub/.."), "anonymous", Email, "host", 21, "/", "");
}

TEST(SplitURLTest, UnusableUrlsFailAndEmptyTheParts)
{
    for (const char *url : {"ftp://host:0/", "ftp://host:65536/", "ftp://host:99999999/",
                            "ftp://host:-1/", "ftp://host:2l/", "ftp://host:21:22/",
                            "gopher://host/", "://host", "f tp://host", "ftp://[::1/"}) {
        TURLParts parts{"u", "p", "h", 2121, "/f/", "n"};
        EXPECT_FALSE(SplitURL(url, Email, parts)) << url;
        ExpectParts(parts, "", "", "", 21, "", "");
    }
    ExpectParts(Split("ftp://host:65535"), "anonymous", Email, "host", 65535, "", "");
}

TEST(PercentDecodedTest, MalformedEscapesStayAsTyped)
{
    EXPECT_EQ(PercentDecoded("100%"), "100%");
    EXPECT_EQ(PercentDecoded("%zz%4"), "%zz%4");
    EXPECT_EQ(PercentDecoded("a%41%42c"), "aABc");
    // Bytes that are not UTF-8 are taken as Latin-1.
    EXPECT_EQ(PercentDecoded("%E9t%E9"), QString::fromLatin1("\xe9t\xe9"));
    EXPECT_EQ(PercentDecoded(QString::fromUtf8("é%C3%A9")), QString::fromUtf8("éé"));
}

TEST(ComposeURLTest, BuildsFromFieldsAndNormalisesThem)
{
    TURLFields fields{"bob", "secret", " host/dir ", " 2121 ", "/pub/", "a.txt"};
    EXPECT_EQ(ComposeURL(fields, ukFTP), "ftp://bob:secret@host:2121/dir/pub/a.txt");
    EXPECT_EQ(fields.Host, "host");
    EXPECT_EQ(fields.Folder, "/dir/pub/");
    EXPECT_EQ(fields.Port, "2121");

    TURLFields plain{"", "", "host", "21", "", ""};
    EXPECT_EQ(ComposeURL(plain, ukFTP), "ftp://host");
    TURLFields userOnly{"bob", "", "host", "", "", "a.txt"};
    EXPECT_EQ(ComposeURL(userOnly, ukFTP), "ftp://host/a.txt");
    TURLFields web{"", "", "www.example.com", "80", "/dir/", "page.html"};
    EXPECT_EQ(ComposeURL(web, ukHTTP), "http://www.example.com:80/dir/page.html");
}

TEST(ComposeURLTest, LoginTypedIntoTheHostBecomesTheLogin)
{
    TURLFields fields{"", "", "bob@host", "", "", ""};
    TURLParts parts;
    ASSERT_TRUE(SplitURL(ComposeURL(fields, ukFTP), Email, parts));
    EXPECT_EQ(parts.UserName, "bob");
    EXPECT_EQ(parts.Host, "host");
}

TEST(ComposeURLTest, FolderSlashes)
{
    TURLFields root{"", "", "host", "", "/", ""};
    EXPECT_EQ(ComposeURL(root, ukFTP), "ftp://host/");
    TURLFields doubled{"", "", "host", "", "///pub/", ""};
    EXPECT_EQ(ComposeURL(doubled, ukFTP), "ftp://host/pub/");
    EXPECT_EQ(doubled.Folder, "/pub/");
    TURLFields relative{"", "", "host", "", "pub", "x"};
    EXPECT_EQ(ComposeURL(relative, ukFTP), "ftp://host/pub/x");
}

TEST(ComposeURLTest, AnonymousKindLeavesLoginOut)
{
    TURLFields fields{"bob", "secret", "host", "", "", ""};
    ApplyURLKind(ukFTPAnonymous, fields, Email);
    EXPECT_EQ(fields.UserName, "anonymous");
    EXPECT_EQ(fields.Password, Email);
    EXPECT_EQ(ComposeURL(fields, ukFTPAnonymous), "ftp://host");

    ApplyURLKind(ukFTP, fields, Email);
    EXPECT_TRUE(fields.UserName.isEmpty());
    EXPECT_TRUE(fields.Password.isEmpty());

    TURLFields named{"bob", "pw", "host", "", "", ""};
    ApplyURLKind(ukFTP, named, Email);
    EXPECT_EQ(named.UserName, "bob");
}

TEST(ComposeURLTest, SplittingTheComposedUrlGivesTheFieldsBack)
{
    const TURLFields cases[] = {
        {"bob", "p@ss:w/rd%41", "host", "2121", "/pub/", "a b.txt"},
        {"us:er@x", "pw", "10.1.2.3", "21", "/100%/", "50%.txt"},
        {"bob", "me@example.org", "host", "65535", "/", ""},
        {"bob", "pw", "host", "21", "/", QString::fromUtf8("résumé.txt")},
    };
    for (const TURLFields &original : cases) {
        TURLFields fields = original;
        const QString url = ComposeURL(fields, ukFTP);
        TURLParts parts;
        ASSERT_TRUE(SplitURL(url, Email, parts)) << qPrintable(url);
        const TURLFields back = URLFieldsFromParts(parts);
        EXPECT_EQ(back.UserName, original.UserName) << qPrintable(url);
        EXPECT_EQ(back.Password, original.Password) << qPrintable(url);
        EXPECT_EQ(back.Host, original.Host) << qPrintable(url);
        EXPECT_EQ(back.Port, original.Port) << qPrintable(url);
        EXPECT_EQ(back.Folder, original.Folder) << qPrintable(url);
        EXPECT_EQ(back.FileName, original.FileName) << qPrintable(url);
    }
}

TEST(FollowURLSchemeTest, KindFollowsTheScheme)
{
    TURLKind kind = ukFTP;
    TURLFields anonymous{"Anonymous", Email, "host", "21", "", ""};
    FollowURLScheme("ftp://host", anonymous, kind);
    EXPECT_EQ(kind, ukFTPAnonymous);

    FollowURLScheme("HTTP://host", anonymous, kind);
    EXPECT_EQ(kind, ukHTTP);
    EXPECT_TRUE(anonymous.UserName.isEmpty());
    EXPECT_TRUE(anonymous.Password.isEmpty());

    TURLFields named{"bob", "pw", "host", "21", "", ""};
    FollowURLScheme("Ftp://bob:pw@host", named, kind);
    EXPECT_EQ(kind, ukFTP);
    FollowURLScheme("host", named, kind);
    EXPECT_EQ(kind, ukFTP);
    EXPECT_EQ(named.UserName, "bob");
}
