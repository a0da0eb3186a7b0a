pragma Singleton
import QtQuick
import Corvane

// The colours that the card report views name by tone: the fixed status colours and the theme's
// error colour; no tone is the normal text colour.
QtObject {
    function color(tone) {
        switch (tone) {
        case "error": return Theme.error
        case "blue": return "#1E6FD9"
        case "green": return "#2E9E4F"
        case "orange": return "#F08C00"
        default: return Theme.onSurface
        }
    }
}
