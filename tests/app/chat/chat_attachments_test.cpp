// Reading a chosen file as the next attachment of a message: limits, types, and a size tested before
// anything is read.
#include "app/services/chat_attachments.h"
#include "tests/support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace chat_attachments_test {

using Kind = ChatAttachments::Outcome::Kind;

// One row of the table: the test writes a file of size bytes, tells the reader how many pictures
// and files the message already holds, and compares the outcome with kind. The message is compared
// only for a refusal, so the other rows leave it empty.
struct AttachCase {
    const char* name;
    QString fileName;
    qint64 size;  // bytes of 'a' (a sparse file from 1 GiB up)
    int pendingImages;
    int pendingFiles;
    Kind kind;
    QString message;  // for a refusal
};

class Attach : public TempHomeTest, public ::testing::WithParamInterface<AttachCase> {};

// The bytes are all the letter a whatever the extension, so a row accepted as Image shows that the
// kind follows from the file's name and not from its content.
TEST_P(Attach, AcceptsOrRefusesWithItsMessage) {
    const QString path = home.file(QStringLiteral("choix/") + GetParam().fileName);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only HugePicture, at 64 GiB, takes this branch; the largest of the other rows is 6,291,457
    // bytes and is really written.
    if (GetParam().size >= (qint64(1) << 30))
        ASSERT_TRUE(file.resize(GetParam().size));  // sparse: reading it whole would take gigabytes
    else
        file.write(QByteArray(GetParam().size, 'a'));
    // QFile buffers its writes, so the file is closed before the read; otherwise the size found on
    // disk could still be short.
    file.close();

    const ChatAttachments::Outcome outcome =
        ChatAttachments::read(path, GetParam().pendingImages, GetParam().pendingFiles);
    EXPECT_EQ(outcome.kind, GetParam().kind);
    if (GetParam().kind == Kind::Refused) {
        EXPECT_EQ(outcome.message, GetParam().message);
    }
    if (GetParam().kind == Kind::Image) {
        // Base64 turns each started group of 3 bytes into 4 characters: 10 bytes make 4 groups, so
        // 16 characters, and 6,291,456 bytes make 8,388,608.
        EXPECT_EQ(outcome.image.data.size(), (GetParam().size + 2) / 3 * 4);
    }
    if (GetParam().kind == Kind::File) {
        EXPECT_EQ(outcome.file.fileName, GetParam().fileName);
        // The content is counted in UTF-16 units and the size in bytes; they agree here because
        // the letter a takes one of each.
        EXPECT_EQ(outcome.file.content.size(), GetParam().size);
    }
}

// Both size limits are inclusive: 6 × 1024 × 1024 = 6,291,456 bytes and 300 × 1024 = 307,200 bytes
// pass, and one byte more is refused. The counts are those before the new attachment, so 3 pending
// pictures leave room for a fourth and 4 do not. Each kind has its own count: a text file still
// goes in beside 4 pictures.
INSTANTIATE_TEST_SUITE_P(
    Files, Attach,
    ::testing::Values(
        AttachCase{"FourthPicture", QStringLiteral("a.png"), 10, 3, 0, Kind::Image, {}},
        AttachCase{"FifthPicture", QStringLiteral("a.png"), 10, 4, 0, Kind::Refused,
                   QStringLiteral("Maximum 4 images par message.")},
        AttachCase{"ThirdFile", QStringLiteral("a.txt"), 10, 0, 2, Kind::File, {}},
        AttachCase{"FourthFile", QStringLiteral("a.txt"), 10, 0, 3, Kind::Refused,
                   QStringLiteral("Maximum 3 fichiers par message.")},
        AttachCase{"PictureAtTheLimit", QStringLiteral("a.webp"), 6'291'456, 0, 0, Kind::Image, {}},
        AttachCase{"PictureOneByteOver", QStringLiteral("a.gif"), 6'291'457, 0, 0, Kind::Refused,
                   QStringLiteral("Image trop volumineuse (max 6 Mo).")},
        AttachCase{"HugePicture", QStringLiteral("a.jpeg"), qint64(64) << 30, 0, 0, Kind::Refused,
                   QStringLiteral("Image trop volumineuse (max 6 Mo).")},
        AttachCase{"FileAtTheLimit", QStringLiteral("a.json"), 307'200, 0, 0, Kind::File, {}},
        AttachCase{"FileOneByteOver", QStringLiteral("a.log"), 307'201, 0, 0, Kind::Refused,
                   QStringLiteral("Fichier trop volumineux (max 300 Ko).")},
        AttachCase{"UnknownExtensionIsText", QStringLiteral("a.bin"), 5, 0, 0, Kind::File, {}},
        AttachCase{"NoExtensionIsText", QStringLiteral("LISEZMOI"), 5, 0, 0, Kind::File, {}},
        AttachCase{"PictureCountDoesNotLimitFiles", QStringLiteral("a.md"), 5, 4, 0, Kind::File, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first check goes through both helpers together, on a Windows path with an upper-case
// extension; the later ones give the lower-case extension directly. An extension that is not among
// the pictures gives nullopt, as bmp does.
TEST(AttachmentTypes, UpperCaseExtensionsAreRecognised) {
    EXPECT_EQ(
        ChatAttachments::imageMimeType(ChatAttachments::extensionOf(QStringLiteral("C:\\photos\\PHOTO.JPG"))),
        QStringLiteral("image/jpeg"));
    EXPECT_EQ(ChatAttachments::imageMimeType(QStringLiteral("jpeg")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(ChatAttachments::imageMimeType(QStringLiteral("png")), QStringLiteral("image/png"));
    EXPECT_EQ(ChatAttachments::imageMimeType(QStringLiteral("webp")), QStringLiteral("image/webp"));
    EXPECT_EQ(ChatAttachments::imageMimeType(QStringLiteral("gif")), QStringLiteral("image/gif"));
    EXPECT_EQ(ChatAttachments::imageMimeType(QStringLiteral("bmp")), std::nullopt);
    // Both separators may occur in one path, and the name starts after the last of either kind.
    EXPECT_EQ(ChatAttachments::fileNameOf(QStringLiteral("C:\\a/b\\c.txt")), QStringLiteral("c.txt"));
}

TEST(AttachmentTypes, TheChooserOffersFiftyDistinctExtensionsPicturesFirst) {
    const QStringList& list = ChatAttachments::extensions();
    EXPECT_EQ(list.size(), 50);
    // A set drops repeats, so 50 here together with 50 above means no extension is listed twice.
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 50);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ChatAttachments::imageMimeType(list[i])) << list[i].toStdString();
    for (int i = 5; i < 50; ++i)
        EXPECT_FALSE(ChatAttachments::imageMimeType(list[i])) << list[i].toStdString();
}

class AttachText : public TempHomeTest {};

TEST_F(AttachText, ALatin1TextIsRefusedAndUtf8IsRead) {
    // In UTF-8 the byte E9 opens a sequence of three bytes, and the blank after it cannot continue
    // one, so the text is refused instead of being shown with wrong letters.
    const QString latin = home.file(QStringLiteral("latin.txt"), QByteArray("caf\xE9 cr\xE8me"));
    EXPECT_EQ(ChatAttachments::read(latin, 0, 0).message,
              QStringLiteral("Ce fichier ne peut pas être lu comme texte."));
    const QString utf8 = home.file(QStringLiteral("dir/Été.cfg"), QByteArray("caf\xC3\xA9"));
    const ChatAttachments::Outcome outcome = ChatAttachments::read(utf8, 0, 0);
    ASSERT_EQ(outcome.kind, Kind::File);
    EXPECT_EQ(outcome.file.fileName, QStringLiteral("Été.cfg"));
    EXPECT_EQ(outcome.file.content, QStringLiteral("café"));
}

// An absent file ends differently by kind: a picture gives Failed, while a text gives Refused with
// the same message as a text that cannot be decoded.
TEST_F(AttachText, APictureThatCannotBeReadFailsWithoutAMessageForTheUser) {
    const ChatAttachments::Outcome outcome =
        ChatAttachments::read(home.root() + QStringLiteral("/absent.png"), 0, 0);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    const ChatAttachments::Outcome text =
        ChatAttachments::read(home.root() + QStringLiteral("/absent.txt"), 0, 0);
    EXPECT_EQ(text.kind, Kind::Refused);
    EXPECT_EQ(text.message, QStringLiteral("Ce fichier ne peut pas être lu comme texte."));
}

TEST_F(AttachText, ThePictureIsStandardBase64) {
    // The 9 bytes fill three groups exactly, so no padding follows. The last group, 1A 0A FF,
    // encodes to Ggr/ and its final slash tells the standard alphabet from the URL one, which
    // would write an underscore.
    const QString path = home.file(QStringLiteral("p.png"), QByteArray("\x89PNG\r\n\x1A\n\xFF", 9));
    const ChatAttachments::Outcome outcome = ChatAttachments::read(path, 0, 0);
    ASSERT_EQ(outcome.kind, Kind::Image);
    EXPECT_EQ(outcome.image,
              (ChatImageAttachment{QStringLiteral("image/png"), QStringLiteral("iVBORw0KGgr/")}));
}

}  // namespace chat_attachments_test
}  // namespace vantrel::testing
