// A server answer carrying a month of the card activity report, through ActivityMonth, painted as
// day bars (compact and detailed) at a width taken from the input. Whatever the minutes, lengths
// and counts, a paint ends quickly and touches nothing outside the image.
#include "fuzz_support.h"

#include "server_json.h"
#include "tacho/activity_report.h"
#include "ui/card_activity_screen/day_bar.h"
#include "ui/color_scheme.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace corvane;

// Fontconfig keeps what it loads for the first text needing another font until the process ends.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
    return 0;
}

// The input: the bar's width in pixels (two bytes, taken modulo 1200), the selected stretch (one
// byte), then the answer's body as the server would send it with status 200.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ui::ColorScheme scheme = ui::appScheme(false);
    static const QFont font;
    fuzz::Cursor in(fuzz::bytes(data, size));
    const int width = in.word() % 1200;
    const int selected = int(in.byte()) - 1;
    const std::optional<Json> json = fuzz::answerJson(in.rest());
    if (!json)
        return 0;
    tacho::ActivityMonth month;
    try {
        month = tacho::ActivityMonth::fromJson(*json);
    } catch (const json::JsonError &) {
        return 0;
    }
    int painted = 0;
    for (const tacho::ActivityDay &day : month.days) {
        if (++painted > 4)
            break;
        for (const bool detailed : {false, true}) {
            QImage image(std::max(width, 1), int(ui::activity::DayBarPainter::heightOf(detailed)),
                         QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            const ui::activity::DayBarPainter bar(day, detailed, selected, scheme, font);
            bar.paint(p, width);
            bar.hitTest(width / 3.0, width);
        }
    }
    return 0;
}
