// French puts a space inside its guillemets, and a line must never break there: "«" alone at the end
// of a line, or "»." alone at the start of the next, reads as a stray mark. Every text of ours that
// places a guillemet says so with a no-break space (\u00A0), never an ordinary one. Checked over the
// application's sources, so a new text cannot bring the fault back.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace vantrel::testing {
namespace {

// The string literals of a C++ source, without comments, character literals and raw strings (the
// scripts those hold are checked where they run), each with its line.
struct Literal {
    int line;
    QString text;
};

QList<Literal> stringLiterals(const QString& source) {
    QList<Literal> out;
    int line = 1;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('\n')) {
            ++line;
        } else if (source.mid(i, 2) == QLatin1String("//")) {
            while (i + 1 < n && source[i + 1] != QLatin1Char('\n')) ++i;
        } else if (source.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = source.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype last = end < 0 ? n - 1 : end + 1;
            line += int(source.mid(i, last - i + 1).count(QLatin1Char('\n')));
            i = last;
        } else if (c == QLatin1Char('R') && source.mid(i, 2) == QLatin1String("R\"") &&
                   (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == QLatin1Char('_')))) {
            const qsizetype open = source.indexOf(QLatin1Char('('), i + 2);
            if (open < 0) break;
            const QString end = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype close = source.indexOf(end, open);
            const qsizetype last = close < 0 ? n - 1 : close + end.size() - 1;
            line += int(source.mid(i, last - i + 1).count(QLatin1Char('\n')));
            i = last;
        } else if (c == QLatin1Char('\'') && !(i > 0 && source[i - 1].isLetterOrNumber())) {
            // A character literal ('"' included); a digit separator follows a digit.
            qsizetype j = i + 1;
            while (j < n && source[j] != QLatin1Char('\'') && source[j] != QLatin1Char('\n'))
                j += source[j] == QLatin1Char('\\') ? 2 : 1;
            i = j;
        } else if (c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && source[j] != QLatin1Char('"') && source[j] != QLatin1Char('\n'))
                j += source[j] == QLatin1Char('\\') ? 2 : 1;
            out.append({line, source.mid(i + 1, j - i - 1)});
            i = j;
        }
    }
    return out;
}

// The no-break spaces, as a source writes them: escaped or as the character itself.
const QStringList& noBreakSpaces() {
    static const QStringList k = {QStringLiteral("\\u00A0"), QStringLiteral("\\u202F"),
                                  QString(QChar(0x00A0)), QString(QChar(0x202F))};
    return k;
}

// What is wrong with one literal: an ordinary space, or none, beside a guillemet.
bool spacedWrong(const QString& text) {
    static const QString opening = QStringLiteral("«");
    static const QString closing = QStringLiteral("»");
    const auto after = [&text](qsizetype at) {
        return std::any_of(noBreakSpaces().cbegin(), noBreakSpaces().cend(),
                           [&](const QString& space) -> bool { return text.mid(at + 1).startsWith(space); });
    };
    const auto before = [&text](qsizetype at) {
        return std::any_of(noBreakSpaces().cbegin(), noBreakSpaces().cend(),
                           [&](const QString& space) { return text.left(at).endsWith(space); });
    };
    for (qsizetype at = text.indexOf(opening); at >= 0; at = text.indexOf(opening, at + 1)) {
        if (!after(at)) return true;
    }
    for (qsizetype at = text.indexOf(closing); at >= 0; at = text.indexOf(closing, at + 1)) {
        if (!before(at)) return true;
    }
    return false;
}

TEST(FrenchSpacingReader, FindsTheLiteralsOutsideComments) {
    const QList<Literal> found = stringLiterals(QStringLiteral(
        "// « commentaire »\nauto a = QStringLiteral(\"avec « Actualiser ».\"); /* « bloc » */\n"
        "char q = '\"'; auto b = \"«\\u00A0Scanner\\u00A0»\";\nauto c = R\"(« brut »)\"; auto d = \"x\";"));
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_TRUE(spacedWrong(found[0].text));
    EXPECT_EQ(found[1].line, 3);
    EXPECT_FALSE(spacedWrong(found[1].text));
    EXPECT_EQ(found[2].text, QStringLiteral("x"));
    EXPECT_TRUE(spacedWrong(QStringLiteral("«")));
    EXPECT_TRUE(spacedWrong(QStringLiteral(" »")));
}

TEST(FrenchSpacing, EveryGuillemetOfOurTextsHoldsANoBreakSpace) {
#ifndef VANTREL_SOURCE_DIR
    GTEST_SKIP() << "the sources are not beside this build";
#else
    const QString root = QStringLiteral(VANTREL_SOURCE_DIR) + QStringLiteral("/app");
    QStringList faults;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        for (const Literal& literal : stringLiterals(QString::fromUtf8(file.readAll()))) {
            if (spacedWrong(literal.text))
                faults << path.mid(root.size() - 3) + QLatin1Char(':') + QString::number(literal.line) +
                              QStringLiteral(": \"") + literal.text + QLatin1Char('"');
        }
    }
    EXPECT_GT(files, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(faults.isEmpty()) << "write «\\u00A0 and \\u00A0» in:\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
#endif
}

}  // namespace
}  // namespace vantrel::testing
