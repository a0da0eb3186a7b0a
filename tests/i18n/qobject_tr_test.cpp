// Inside a class with Q_OBJECT or Q_GADGET (or one derived from such a class) an unqualified tr(...)
// is Qt's own QObject::tr, which knows nothing of the app's translation: the text stays Bulgarian
// in English. The compiler cannot tell the two apart when the argument is a string literal, so
// this test reads the sources and names every such call.
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The source with comments and the insides of string and character literals blanked out, so
// that only code is searched; line breaks stay where they were.
QString codeOnly(const QString &source)
{
    // The copy keeps the length of the source, since characters are blanked in place. An offset or
    // line number found in the result therefore holds for the source too.
    QString out = source;
    const qsizetype n = source.size();
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && i < n; ++i) {
            if (out[i] != QLatin1Char('\n'))
                out[i] = QLatin1Char(' ');
        }
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        const QChar next = i + 1 < n ? source[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'R' && next == u'"' && (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == u'_'))) {
            // In a raw literal the text between the quote and the first bracket is the delimiter,
            // so R"src( ends only at )src" and quotes or backslashes inside mean nothing. Both
            // brackets stay in the result, which keeps them balanced for closing().
            const qsizetype open = source.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + source.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = source.indexOf(close, open);
            blank(open + 1, end < 0 ? n : end);
            i = end < 0 ? n : end + close.size();
        } else if (c == u'"' || c == u'\'') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal. That step may carry j past the end; blank() clips its range and the outer
            // loop then stops. The quotes themselves stay, so tr("a") becomes tr(" ").
            qsizetype j = i + 1;
            while (j < n && source[j] != c && source[j] != u'\n')
                j += source[j] == u'\\' ? 2 : 1;
            blank(i + 1, j);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// The index just past the bracket that closes the one at `open`, or -1.
qsizetype closing(const QString &code, qsizetype open)
{
    // Needs blanked code, since a bracket in a string or comment would upset the count. Only the
    // kind of bracket at open is counted: in (a(b)) from 0 the depth runs 1, 2, 1, 0 and the
    // result is 6.
    const QChar o = code[open];
    const QChar c = o == u'{' ? u'}' : o == u'(' ? u')' : u']';
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == o)
            ++depth;
        else if (code[i] == c && --depth == 0)
            return i + 1;
    }
    return -1;
}

struct Finding {
    QString file;
    int line;
    QString klass;
    std::string text() const { return QStringLiteral("%1:%2 in %3").arg(file).arg(line).arg(klass).toStdString(); }
};

// Every call of Qt's tr made from inside a QObject or gadget class of `files` (name -> source).
std::vector<Finding> qtTrCalls(const QHash<QString, QString> &files)
{
    // Group 1 is the class name and group 2 the list of bases, if there is one. The match ends on
    // the opening brace, so a forward declaration does not match and capturedEnd() - 1 below is
    // that brace.
    static const QRegularExpression classHead(QStringLiteral(
        R"(\b(?:class|struct)\s+(?:\w+_EXPORT\s+)?(\w+)\s*(?:final\s*)?(?::\s*([^{;()]*))?\{)"));
    static const QRegularExpression qtMacro(QStringLiteral(R"(\b(?:Q_OBJECT|Q_GADGET|Q_DECLARE_TR_FUNCTIONS)\b)"));
    static const QRegularExpression qtClassName(QStringLiteral("^Q[A-Z]\\w*$"));
    // A class with a tr of its own means that one.
    static const QRegularExpression ownTr(QStringLiteral(R"(\bQString\s+tr\s*\()"));
    // Two kinds of call match: a bare tr(, and one after :: unless i18n stands right before it, so
    // QObject::tr( counts. A call on an object, as in x.tr( or p->tr(, does not match, nor does
    // i18n::tr(.
    static const QRegularExpression trCall(QStringLiteral(R"((?:(?<![\w.:>])|(?<!i18n)::)\btr\s*\()"));
    // The return type is optional, so that constructors and destructors match too. Group 1 is the
    // class; the match ends on the bracket that opens the parameters, where the walk to the body
    // begins.
    static const QRegularExpression memberHead(
        QStringLiteral(R"((?:^|\n)[ \t]*(?:[\w:<>,*& \t]*?[\s*&])?(\w+)\s*::\s*(~?\w+)\s*\()"));

    QHash<QString, QString> code;
    for (auto it = files.begin(); it != files.end(); ++it)
        code.insert(it.key(), codeOnly(it.value()));

    // Classes and their bases; a class is Qt's kind when it carries the macro or derives from one.
    struct Klass {
        QStringList bases;
        bool macro = false;
        bool ownTr = false;
        QString file;
        qsizetype from = 0, to = 0;
    };
    // Keyed by the bare name, without namespaces, so classes of one name in different places share
    // an entry and are judged together below.
    QHash<QString, QList<Klass>> classes;
    for (auto it = code.begin(); it != code.end(); ++it) {
        for (auto m = classHead.globalMatch(it.value()); m.hasNext();) {
            const auto match = m.next();
            const qsizetype open = match.capturedEnd() - 1;
            const qsizetype end = closing(it.value(), open);
            if (end < 0)
                continue;
            Klass k;
            k.file = it.key();
            k.from = open;
            k.to = end;
            k.macro = qtMacro.match(it.value().mid(open, end - open)).hasMatch();
            k.ownTr = ownTr.match(it.value().mid(open, end - open)).hasMatch();
            for (QString base : match.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                base.remove(QRegularExpression(QStringLiteral("<.*>")));
                // Only the last word of a base is kept: public app::Card splits into public, app
                // and Card, and Card is the form the map is keyed by.
                const QStringList words = base.split(QRegularExpression(QStringLiteral("[\\s:]+")), Qt::SkipEmptyParts);
                if (!words.isEmpty())
                    k.bases << words.last();
            }
            classes[match.captured(1)].append(k);
        }
    }
    QSet<QString> qt;
    // The hash has no useful order, so a derived class can be visited before its base. Passes
    // repeat until one adds nothing: if Derived comes before Card, it joins on the second pass,
    // after Card got in by its Q_OBJECT. The set only grows here, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (auto it = classes.begin(); it != classes.end(); ++it) {
            if (qt.contains(it.key()))
                continue;
            for (const Klass &k : it.value()) {
                bool isQt = k.macro;
                for (const QString &base : k.bases)
                    isQt = isQt || qt.contains(base) || qtClassName.match(base).hasMatch();
                if (isQt) {
                    qt.insert(it.key());
                    grew = true;
                    break;
                }
            }
        }
    }

    // OwnWords in the sample enters the set by its Q_OBJECT and leaves it here, because its body
    // declares QString tr(.
    for (auto it = classes.begin(); it != classes.end(); ++it)
        for (const Klass &k : it.value())
            if (k.ownTr)
                qt.remove(it.key());

    std::vector<Finding> found;
    auto search = [&](const QString &file, qsizetype from, qsizetype to, const QString &klass) {
        const QString &text = code[file];
        for (auto m = trCall.globalMatch(text.mid(from, to - from)); m.hasNext();) {
            // Matches are relative to the slice, so from is added back before the line breaks
            // ahead of the call are counted in the whole text.
            const qsizetype at = from + m.next().capturedStart();
            found.push_back({file, int(text.left(at).count(QLatin1Char('\n'))) + 1, klass});
        }
    };
    for (const QString &name : qt) {
        for (const Klass &k : classes[name])
            search(k.file, k.from, k.to, name); // bodies written in the class
    }
    // Member functions defined outside their class: Klass::name(...) ... { body }.
    for (auto it = code.begin(); it != code.end(); ++it) {
        const QString &text = it.value();
        for (auto m = memberHead.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            if (!qt.contains(match.captured(1)))
                continue;
            // Past qualifiers and a constructor's initialisers to the body; a ';' first means a
            // declaration or a call. Initialisers are in the class's scope too, so they are searched.
            qsizetype i = closing(text, match.capturedEnd() - 1);
            bool initialisers = false;
            // closing() gives -1 for an unbalanced bracket, which ends this loop and is turned
            // away by the check after it.
            while (i > 0 && i < text.size() && text[i] != u';') {
                const QChar c = text[i];
                if (c == u'(') {
                    i = closing(text, i);
                } else if (c == u'{') {
                    // Once a single colon has opened the initialisers, a brace right after a name
                    // belongs to that member. In the sample's Card constructor the brace after
                    // m_names is stepped over, while the one after m_x(...) follows a round
                    // bracket and is the body. Without initialisers the first brace is the body,
                    // even after a word such as const.
                    const QString before = text.left(i).trimmed();
                    if (!initialisers || before.isEmpty() || !(before.back().isLetterOrNumber() || before.back() == u'_'))
                        break; // the body
                    i = closing(text, i); // member{value}
                } else {
                    if (c == u':' && text.mid(i, 2) != QStringLiteral("::") && text[i - 1] != u':')
                        initialisers = true;
                    ++i;
                }
            }
            if (i <= 0 || i >= text.size() || text[i] != u'{')
                continue;
            const qsizetype end = closing(text, i);
            if (end > 0)
                search(it.key(), match.capturedStart(1), end, match.captured(1));
        }
    }
    std::sort(found.begin(), found.end(), [](const Finding &a, const Finding &b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Finding &a, const Finding &b) { return a.file == b.file && a.line == b.line; }),
                found.end());
    return found;
}

TEST(QtTrInQObjects, TheScanFindsEveryKindOfMistakeAndNothingElse)
{
    const QHash<QString, QString> files{
        {QStringLiteral("card.h"), QStringLiteral(R"src(#pragma once
namespace app {
class Card : public Observable {
    Q_OBJECT
public:
    QString title() const { return tr("КАМИОН"); }
    QString fine() const { return i18n::tr(QStringLiteral("Водач")); }
};
struct Row {
    Q_GADGET
};
class Plain {
    QString name() const { return tr("Водач 1"); } // app's tr through a using-declaration
};
class Derived : public app::Card {
    QString more() const;
};
})src")},
        {QStringLiteral("card.cpp"), QStringLiteral(R"src(#include "card.h"
using i18n::tr;
namespace app {
namespace {
QString label() { return tr("Водач 2"); }
}
Card::Card(QObject *parent) : Observable(parent), m_names{tr("a"), tr("b")}, m_x(tr("c"))
{
    m_y = tr("Водач 1");
}
QString Derived::more() const
{
    auto f = [] { return tr("ВЪТРЕ"); };
    // tr("in a comment") and "tr(in a string)" are not code
    return f() + QObject::tr("x") + Lang::instance().tr("y");
}
QString Row::text() const { return tr("ред"); }
QString Plain::other() const { if (Card::kind()) { return tr("Водач"); } return {}; }
void use() { const auto x = Card::make(); { tr("свободно"); } }
}
)src")},
        {QStringLiteral("models.h"), QStringLiteral(R"src(class Model : public QAbstractListModel {
    QString a() { return tr("модел"); }
};
class OwnWords : public QObject {
    Q_OBJECT
    QString a() const { return tr(QStringLiteral("свои")); }
    QString tr(const QString &text) const;
};
QString OwnWords::tr(const QString &text) const { return i18n::tr(text); }
)src")},
    };
    QStringList got;
    for (const Finding &f : qtTrCalls(files))
        got << QStringLiteral("%1:%2").arg(f.file).arg(f.line);
    EXPECT_EQ(got, (QStringList{"card.cpp:7", "card.cpp:9", "card.cpp:13", "card.cpp:15", "card.cpp:17",
                                "card.h:6", "models.h:2"}));
}

TEST(QtTrInQObjects, NoSourceOfTheAppCallsQtsTr)
{
    // The sources lie two folders above the English table.
    QDir src = QFileInfo(QStringLiteral(CORVANE_EN_TABLE_TSV)).dir();
    ASSERT_TRUE(src.cdUp());
    QHash<QString, QString> files;
    for (QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        files.insert(src.relativeFilePath(f.fileName()), QString::fromUtf8(f.readAll()));
    }
    // Guards against a wrong folder: with few or no files read, the scan would find nothing and
    // the test would pass without having checked the app.
    ASSERT_GT(files.size(), 100);
    for (const Finding &f : qtTrCalls(files))
        ADD_FAILURE() << f.text() << ": tr here is Qt's own; call i18n::tr";
}

} // namespace
