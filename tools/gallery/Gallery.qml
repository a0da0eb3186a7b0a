import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

ApplicationWindow {
    id: window
    width: 1400
    height: 1020
    visible: true
    title: "Corvane gallery"
    color: Theme.surface

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface
    font.family: Theme.fontFamily

    function closeAll() {
        Navigator.popToFirst()
        snack.hide()
    }
    function openOverlays() {
        sheet.open()
    }
    function openQuestion() {
        question.open()
    }
    function openConfirm() {
        confirm.open()
    }
    function showSnack() {
        snack.show("Документът е изпратен", "Отмени", null)
    }

    component Card: Rectangle {
        id: card
        property string title
        default property alias body: inner.data
        width: 440
        height: inner.childrenRect.height + 56
        radius: 16
        color: Theme.surfaceContainerLow
        border.color: Theme.outlineVariant
        Text {
            x: 16; y: 12
            text: card.title
            color: Theme.onSurfaceVariant
            font.pixelSize: 12
            font.weight: Font.DemiBold
            font.capitalization: Font.AllUppercase
        }
        Item {
            id: inner
            x: 16; y: 40
            width: card.width - 32
        }
    }

    component Caption: Text {
        color: Theme.onSurfaceVariant
        font.pixelSize: 12
    }

    Flow {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        flow: Flow.TopToBottom

        Card {
            title: "Цветове " + (Theme.dark ? (Theme.oled ? "(тъмна, OLED)" : "(тъмна)") : "(светла)")
            Grid {
                columns: 4
                spacing: 6
                Repeater {
                    model: ["primary", "onPrimary", "primaryContainer", "onPrimaryContainer",
                            "secondaryContainer", "tertiary", "error", "outline",
                            "surface", "surfaceContainerLow", "surfaceContainer", "surfaceContainerHighest",
                            "onSurface", "onSurfaceVariant", "outlineVariant", "inverseSurface"]
                    delegate: Column {
                        required property string modelData
                        Rectangle {
                            width: 98; height: 28; radius: 6
                            color: Theme[modelData]
                            border.color: Theme.outlineVariant
                        }
                        Caption { text: modelData; font.pixelSize: 9; width: 98; elide: Text.ElideRight }
                    }
                }
            }
        }

        Card {
            title: "Шрифт и цифри"
            Column {
                spacing: 4
                Text { text: "Оставащо време до почивка"; color: Theme.onSurface; font.pixelSize: 22 }
                Text { text: "04:35  11:11  08:08"; color: Theme.primary; font.pixelSize: 36; font.weight: Font.Bold }
                Text { text: "0123456789\n1111111111"; color: Theme.onSurface; font.pixelSize: 18 }
                Caption { text: "Noto Sans · еднакво широки цифри · ЧМР, Пловдив, Щецин" }
            }
        }

        Card {
            title: "Икони и значки"
            Row {
                spacing: 18
                Repeater {
                    model: ["assignment", "map", "speed", "chat_bubble", "settings", "navigation", "do_not_disturb_on", "shield"]
                    delegate: Icon { required property string modelData; name: modelData; color: Theme.onSurface }
                }
            }
            Row {
                y: 40
                spacing: 28
                Item {
                    width: 24; height: 24
                    Icon { name: "chat_bubble"; color: Theme.onSurfaceVariant }
                    Badge { count: 3; x: 14; y: -6 }
                }
                Item {
                    width: 24; height: 24
                    Icon { name: "notifications"; color: Theme.onSurfaceVariant }
                    Badge { count: 120; x: 12; y: -6 }
                }
                Item {
                    width: 24; height: 24
                    Icon { name: "assignment"; color: Theme.onSurfaceVariant }
                    Badge { dot: true; x: 18; y: 0 }
                }
                Item {
                    width: 24; height: 24
                    Icon { name: "map"; color: Theme.onSurfaceVariant }
                    Badge { count: 0; x: 14; y: -6 }
                }
            }
        }

        Card {
            title: "Бутони"
            Flow {
                width: parent.width
                spacing: 8
                BusyButton { text: "Приеми"; variant: "filled" }
                BusyButton { text: "Навигация"; variant: "tonal"; iconName: "navigation" }
                BusyButton { text: "Отказ"; variant: "outlined" }
                BusyButton { text: "Затвори"; variant: "text" }
                BusyButton { text: "Изпращане"; busy: true }
                BusyButton { text: "Неактивен"; ready: false }
            }
        }

        Card {
            title: "Сегментиран бутон"
            Column {
                spacing: 10
                SegmentedButton {
                    width: 240
                    options: [{ value: "kmh", label: "км/ч" }, { value: "mph", label: "mph" }]
                    value: "kmh"
                    onActivated: (v) => value = v
                }
                SegmentedButton {
                    width: 400
                    options: [{ value: "utc", label: "UTC" }, { value: "phone", label: "Телефон" },
                              { value: "zone", label: "Зона", icon: "language" }]
                    value: "phone"
                    onActivated: (v) => value = v
                }
            }
        }

        Card {
            title: "Чипове"
            Flow {
                width: parent.width
                spacing: 8
                Chip { text: "Товарене"; checkable: true; checked: true }
                Chip { text: "Разтоварване"; checkable: true }
                Chip { text: "Граница"; checkable: true }
                Chip { text: "Снимка"; iconName: "photo_camera" }
                Chip { text: "ЧМР"; iconName: "description"; enabled: false }
            }
        }

        Card {
            title: "Статуси"
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: ["assigned", "accepted", "in_progress", "completed", "cancelled", "draft", "on_hold"]
                    delegate: StatusChip {
                        required property string modelData
                        label: Labels.taskStatus(modelData)
                        color: Labels.statusColor(modelData)
                    }
                }
                Repeater {
                    model: ["en_route", "arrived", "working", "done", "skipped"]
                    delegate: StatusChip {
                        required property string modelData
                        label: Labels.stopStatus(modelData)
                        color: Labels.statusColor(modelData)
                    }
                }
            }
        }

        Card {
            title: "Разгъващ се ред"
            Column {
                width: parent.width
                ExpandableTile {
                    title: "Товарене · Склад София"
                    subtitle: "бул. Европа 12"
                    icon: "local_shipping"
                    stateKey: "gallery.tile.1"
                    initiallyExpanded: true
                    Caption { x: 56; text: "Документи: ЧМР, пломба\nКонтакт: 0888 123 456"; height: 48 }
                }
                ExpandableTile {
                    title: "Разтоварване · Пловдив"
                    subtitle: "ул. Рогошко шосе 3"
                    icon: "local_shipping"
                    stateKey: "gallery.tile.2"
                }
            }
        }

        Card {
            title: "Дръпни за опресняване"
            Item {
                width: parent.width
                height: 150
                clip: true
                ListView {
                    id: refreshList
                    anchors.fill: parent
                    model: ["Задача 101", "Задача 102", "Задача 103", "Задача 104"]
                    delegate: Text {
                        required property string modelData
                        width: refreshList.width; height: 36
                        text: modelData; color: Theme.onSurface; font.pixelSize: 15
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                PullToRefresh { flickable: refreshList; refreshing: true }
            }
        }

        Card {
            title: "Избор на дата (1–24 март 2025)"
            DatePicker {
                width: 360
                minimumDate: new Date(2025, 2, 1)
                maximumDate: new Date(2025, 2, 24)
                selectedDate: new Date(2025, 2, 12)
            }
        }

        Card {
            title: "Подредим списък"
            ReorderableList {
                width: parent.width
                height: 4 * 56
                interactive: false
                rows: ListModel {
                    ListElement { title: "Склад София"; subtitle: "Товарене" }
                    ListElement { title: "Граница Кулата"; subtitle: "Граница" }
                    ListElement { title: "Солун, пристанище"; subtitle: "Разтоварване" }
                    ListElement { title: "Сервиз Драма"; subtitle: "Сервиз" }
                }
            }
        }
    }

    BottomSheet {
        id: sheet
        snapRatios: [0.6]
        Column {
            width: parent.width
            spacing: 0
            Text {
                x: 24
                text: "Меню"
                color: Theme.onSurface
                font.pixelSize: 22
                height: 44
            }
            Repeater {
                model: [{ icon: "assignment", label: "Задачи", count: 0 }, { icon: "map", label: "Карта", count: 0 },
                        { icon: "speed", label: "Тахограф", count: 0 }, { icon: "chat_bubble", label: "Съобщения", count: 4 },
                        { icon: "settings", label: "Настройки", count: 0 },
                        { icon: "do_not_disturb_on", label: "Забрани за камиони", count: 0 }]
                delegate: Item {
                    required property var modelData
                    width: parent.width
                    height: 52
                    Icon { x: 24; anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; color: Theme.onSurfaceVariant }
                    Text {
                        x: 72; anchors.verticalCenter: parent.verticalCenter
                        text: modelData.label; color: Theme.onSurface; font.pixelSize: 16
                    }
                    Badge { anchors.right: parent.right; anchors.rightMargin: 24; anchors.verticalCenter: parent.verticalCenter; count: modelData.count }
                }
            }
        }
    }

    QuestionDialog {
        id: question
        icon: "signal_cellular_alt"
        title: "Няма Wi-Fi"
        text: "Връзката е през мобилни данни. Да тегля ли 1,2 GB сега, или да изчакам Wi-Fi?"
        noText: "Изчакай Wi-Fi"
        yesText: "Тегли сега"
    }
    ConfirmDialog {
        id: confirm
        title: "Смени PIN-а"
        text: "PIN-ът вече трябва да е 6 цифри. Смени го сега – новият PIN важи и в уеб панела."
        noText: "По-късно"
        yesText: "Смени"
    }

    SnackBar { id: snack; timeoutMs: 60000 }
    NotifierHost {}
}
