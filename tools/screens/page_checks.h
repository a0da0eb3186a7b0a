#pragma once

#include <QColor>
#include <QSet>
#include <QString>

#include <vector>

class QQuickWindow;

namespace corvane::screens {

// What a person would see wrong in a picture of a page, found from the window's items: texts
// that overlap, texts cut short without eliding on purpose, Bulgarian words in an English page
// that no server answer brought, button or chip labels that are hard to read, and controls that
// something opaque lies over. Besides, a label cut short with an ellipsis in the wide size of a
// page that its narrow size shows whole (see elidedWithRoom).
struct Finding {
    enum class Kind { overlap, cut, cyrillic, contrast, covered, elided };
    Kind kind;
    QString item;   // the text item: its name or path and the start of its text
    QString reason; // what is wrong, readable
};

QString toString(Finding::Kind kind);

struct CheckOptions {
    // An English page: every Cyrillic word must come from the server.
    bool english = false;
    // The words of every server answer so far (see wordsOf).
    QSet<QString> serverWords;
    // Least contrast of a button's or chip's text against its background.
    double minContrast = 4.5;
};

// Checks the visible text items of the window as it is drawn now.
std::vector<Finding> checkPage(QQuickWindow *window, const CheckOptions &options);

// The texts of a page as drawn: the whole texts of those shown whole, and those cut short with
// an ellipsis (the item as a finding names it, and its whole text).
struct PageTexts {
    QSet<QString> whole;
    struct Elided {
        QString item;
        QString text;
    };
    std::vector<Elided> elided;
};
PageTexts textsOf(QQuickWindow *window);

// The labels that a wide picture of a page cuts short while its narrow picture, with less room,
// shows them whole: the wide page has room for them.
std::vector<Finding> elidedWithRoom(const PageTexts &wide, const PageTexts &narrow);

// The Cyrillic words of a text, as the Cyrillic check compares them.
QSet<QString> wordsOf(const QString &text);

// The contrast of two colours as readability guidelines count it: (L1 + 0.05) / (L2 + 0.05),
// from 1 (the same) to 21 (black on white). Alpha is ignored.
double contrastRatio(const QColor &a, const QColor &b);

} // namespace corvane::screens
