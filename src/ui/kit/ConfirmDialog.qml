import QtQuick
import Corvane

// A question whose every way of closing is an answer: finished(true) only for the filled "yes";
// "no", a tap outside, Escape or the navigator popping back to the first page give finished(false),
// so nothing is done.
QuestionDialog {
    signal finished(bool answer)
    buttonPrefix: "confirm"
    yesFilled: true
    onAnswered: yes => finished(yes)
    onDismissed: finished(false)
}
