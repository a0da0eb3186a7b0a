import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking

// The report form's layout; every rule is in its model (ParkingReportFormModel).
Column {
    id: form
    required property var model
    spacing: 12
    padding: 16
    readonly property real inner: width - 2 * padding

    component Heading: Text {
        width: form.inner
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.Medium
        color: Theme.onSurface
        textFormat: Text.PlainText
    }
    component Note: Text {
        width: form.inner
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 13
        color: Theme.onSurfaceVariant
        textFormat: Text.PlainText
    }

    Text {
        objectName: "formTitle"
        width: form.inner
        text: form.model.title
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 22
        color: Theme.onSurface
        textFormat: Text.PlainText
    }

    Heading {
        visible: form.model.askKind
        text: Lang.tr("Какво е мястото?")
    }
    Flow {
        visible: form.model.askKind
        width: form.inner
        spacing: 8
        Repeater {
            model: form.model.kinds
            delegate: Chip {
                required property var modelData
                objectName: "kind_" + modelData.key
                text: modelData.label
                iconName: modelData.icon
                checkable: true
                checked: form.model.kind === modelData.key
                onClicked: form.model.chooseKind(modelData.key)
            }
        }
    }
    TextField {
        objectName: "nameField"
        visible: form.model.askKind && form.model.isParking
        width: form.inner
        placeholderText: Lang.tr("Име (по избор)")
        maximumLength: 120
        text: form.model.nameText
        onTextEdited: form.model.nameText = text
    }
    Note {
        visible: form.model.askKind && !form.model.isParking
        text: Lang.tr("Не е паркинг за всички – нищо не се изпраща и няма да питаме пак за това място.")
    }

    Heading {
        visible: form.model.isParking
        text: Lang.tr("Платен ли е?")
    }
    SegmentedButton {
        objectName: "feeChoice"
        visible: form.model.isParking
        width: Math.min(form.inner, 420)
        options: form.model.feeOptions
        value: form.model.fee
        onActivated: (value) => form.model.chooseFee(value)
    }
    Row {
        visible: form.model.isParking && form.model.fee === "paid"
        spacing: 8
        TextField {
            objectName: "priceField"
            width: 110
            placeholderText: Lang.tr("Цена")
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9.,]*/ }
            text: form.model.priceText
            onTextEdited: form.model.priceText = text
        }
        ComboBox {
            objectName: "currencyBox"
            model: form.model.currencies
            currentIndex: Math.max(0, form.model.currencies.indexOf(form.model.currency))
            onActivated: (index) => form.model.chooseCurrency(form.model.currencies[index])
        }
        ComboBox {
            objectName: "perBox"
            model: form.model.periods
            textRole: "label"
            valueRole: "value"
            currentIndex: form.model.periods.findIndex((p) => p.value === form.model.per)
            onActivated: (index) => form.model.choosePer(form.model.periods[index].value)
        }
    }
    Heading {
        visible: form.model.isParking
        text: Lang.tr("Какво има?")
    }
    Flow {
        visible: form.model.isParking
        width: form.inner
        spacing: 8
        Repeater {
            model: form.model.amenityRows
            delegate: Chip {
                required property var modelData
                objectName: "amenity_" + modelData.key
                text: modelData.label
                iconName: modelData.icon
                checkable: true
                checked: modelData.chosen
                onClicked: form.model.toggleAmenity(modelData.key)
            }
        }
    }
    Note {
        visible: form.model.isParking
        text: Lang.tr("Вижда се от всички, щом друг шофьор каже същото. Дотогава – само от теб.")
    }

    Text {
        objectName: "formError"
        visible: form.model.error !== ""
        width: form.inner
        text: form.model.error
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 14
        color: Theme.error
        textFormat: Text.PlainText
    }

    Item {
        width: form.inner
        height: mainButton.implicitHeight
        BusyButton {
            objectName: "cancelButton"
            variant: "text"
            text: Lang.tr("Откажи")
            enabled: !form.model.busy
            onClicked: form.model.cancel()
        }
        BusyButton {
            id: mainButton
            objectName: "mainButton"
            anchors.right: parent.right
            text: form.model.mainText
            iconName: form.model.mainIcon
            busy: form.model.busy
            onClicked: form.model.submit()
        }
    }
}
