/*
 * Turns a maneuver into one short phrase. shortInstruction asks fixedText, which picks a phrase by
 * maneuver type and, where it matters, by side, severity, exit label or roundabout exit number. An
 * empty result means that the type has no phrase, and the maneuver's own instruction is used
 * instead. The Bulgarian texts are passed to tr as they stand, so changing one here also changes
 * what tr is asked for.
 */
#include "nav/instructions.h"

#include "i18n/tr.h"

namespace corvane::nav {

using i18n::tr;

namespace {

// The text for the maneuver's side: left, right, or neither.
QString sided(const Maneuver &m, const QString &left, const QString &right, const QString &plain)
{
    // Takes untranslated texts and passes just the chosen one to tr; any direction other than left
    // or right, or none, gives the plain text.
    if (m.direction == QStringLiteral("left"))
        return tr(left);
    if (m.direction == QStringLiteral("right"))
        return tr(right);
    return tr(plain);
}

QString fixedText(const Maneuver &m)
{
    const QString &t = m.type;
    if (t == QStringLiteral("depart"))
        return tr(QStringLiteral("Тръгнете"));
    if (t == QStringLiteral("arrive"))
        return tr(QStringLiteral("Пристигате"));
    if (t == QStringLiteral("continue") || t == QStringLiteral("continueHighway"))
        return tr(QStringLiteral("Продължете напред"));
    if (t == QStringLiteral("turn")) {
        // A missing severity, or one other than light and heavy, ends in the ordinary turn. A turn
        // without a side reads as going straight on in all three cases.
        const QString severity = m.severity.value_or(QString());
        if (severity == QStringLiteral("light"))
            return sided(m, QStringLiteral("Завийте леко наляво"), QStringLiteral("Завийте леко надясно"),
                         QStringLiteral("Продължете напред"));
        if (severity == QStringLiteral("heavy"))
            return sided(m, QStringLiteral("Завийте рязко наляво"), QStringLiteral("Завийте рязко надясно"),
                         QStringLiteral("Продължете напред"));
        return sided(m, QStringLiteral("Завийте наляво"), QStringLiteral("Завийте надясно"),
                     QStringLiteral("Продължете напред"));
    }
    if (t == QStringLiteral("keep"))
        return sided(m, QStringLiteral("Задръжте вляво"), QStringLiteral("Задръжте вдясно"),
                     QStringLiteral("Задръжте в средата"));
    if (t == QStringLiteral("exit")) {
        // Already translated by sided, so it goes into the sentence below as an argument and not
        // as a text to translate.
        const QString action =
            sided(m, QStringLiteral("Излезте вляво"), QStringLiteral("Излезте вдясно"), QStringLiteral("Излезте"));
        // Trimmed so that a label of spaces counts as none. The label " 12 " on the right fills
        // the pattern as "Излезте вдясно на изход 12".
        const QString label = m.exit.value_or(QString()).trimmed();
        if (label.isEmpty())
            return action;
        return tr(QStringLiteral("{action} на изход {exit}"), {{QStringLiteral("action"), action},
                                                                {QStringLiteral("exit"), label}});
    }
    if (t == QStringLiteral("ramp"))
        return sided(m, QStringLiteral("Хванете отбивката вляво"), QStringLiteral("Хванете отбивката вдясно"),
                     QStringLiteral("Хванете отбивката"));
    if (t == QStringLiteral("enterHighway"))
        return sided(m, QStringLiteral("Качете се на магистралата вляво"),
                     QStringLiteral("Качете се на магистралата вдясно"), QStringLiteral("Качете се на магистралата"));
    if (t == QStringLiteral("uTurn"))
        return tr(QStringLiteral("Обърнете, ако е възможно и безопасно"));
    if (t == QStringLiteral("roundaboutEnter") || t == QStringLiteral("roundaboutExit") ||
        t == QStringLiteral("roundaboutPass")) {
        // The exit number wins over the three roundabout types: with exit 2 all of them say to
        // take the second exit. Without a number, or with one below 1, the type decides.
        if (m.roundaboutExit && *m.roundaboutExit >= 1)
            return tr(QStringLiteral("На кръговото вземете {nth} изход"),
                      {{QStringLiteral("nth"), ordinal(*m.roundaboutExit)}});
        if (t == QStringLiteral("roundaboutPass"))
            return tr(QStringLiteral("Минете през кръговото"));
        if (t == QStringLiteral("roundaboutExit"))
            return tr(QStringLiteral("Излезте от кръговото"));
        return tr(QStringLiteral("Влезте в кръговото"));
    }
    // The empty text is the signal to shortInstruction that this type is not covered; a new type
    // without a branch here falls back in the same way.
    return {};
}

} // namespace

QString shortInstruction(const Maneuver &m)
{
    const QString text = fixedText(m);
    return text.isEmpty() ? m.instruction : text;
}

QString ordinal(int n)
{
    switch (n) {
    case 1: return tr(QStringLiteral("първия"));
    case 2: return tr(QStringLiteral("втория"));
    case 3: return tr(QStringLiteral("третия"));
    case 4: return tr(QStringLiteral("четвъртия"));
    case 5: return tr(QStringLiteral("петия"));
    case 6: return tr(QStringLiteral("шестия"));
    case 7: return tr(QStringLiteral("седмия"));
    case 8: return tr(QStringLiteral("осмия"));
    // Numbers without a word of their own take the pattern, so 9 gives "9-ия".
    default: return tr(QStringLiteral("{n}-ия"), {{QStringLiteral("n"), n}});
    }
}

} // namespace corvane::nav
