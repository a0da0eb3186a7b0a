import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Dashboard

// The gauges page with the rules sheet of a card open over it.
GaugesPage {
    id: rulesPage
    objectName: "rulesPage"
    Component.onCompleted: Qt.callLater(function() {
        Rules.show(rulesPage, Lang.tr("Водач 2"), [
            Lang.tr("Оставащо каране, почивки, 9-ки и 10-ки и компенсации тахографът дава по Bluetooth само за водач 1. За водач 2 ще ги добавим, щом намерим откъде се четат (при втора карта в тахографа)."),
            Lang.tr("Започва най-късно 6 денонощия след края на предишната седмична почивка."),
            Lang.tr("9 ч дневна почивка (намалена) – до 3 пъти между две седмични почивки. Почивка 3 ч + 9 ч се брои за редовна 11 ч.")])
    })
}
