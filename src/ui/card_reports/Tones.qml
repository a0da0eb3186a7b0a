pragma Singleton
import QtQuick
import Corvane

// The colours that the card report views name by tone: the fixed status colours, as ink that
// reads on every surface of the scheme (the most contrasting container stands for all), and the
// theme's error colour; no tone is the normal text colour.
QtObject {
    function color(tone) {
        switch (tone) {
        case "error": return Theme.error
        case "blue": return Theme.ink("#1E6FD9", Theme.surfaceContainerHighest)
        case "green": return Theme.ink("#2E9E4F", Theme.surfaceContainerHighest)
        case "orange": return Theme.ink("#F08C00", Theme.surfaceContainerHighest)
        default: return Theme.onSurface
        }
    }
}
