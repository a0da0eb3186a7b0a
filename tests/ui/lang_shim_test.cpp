/*
 * Calls Lang.tr from QML and compares the results in Bulgarian and English. Each probe() call
 * builds a new engine, so its texts are evaluated under the language set just before.
 */
#include "i18n/lang.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

using namespace corvane;

namespace {

// Arguments are filled in one after another: "{a} {b}" becomes "x{b} {b}", then "xy y". A null
// argument leaves nothing, and a placeholder without an argument stays.
const QByteArray kProbe = R"(
import QtQml
import Corvane
QtObject {
    function texts() {
        return [Lang.locale,
                Lang.tr("Караш {vehicle}", {vehicle: null}),
                Lang.tr("{a} {b}", {a: "x{b}", b: "y"}),
                Lang.tr("{n} дни · {k} км", {n: 12, k: 2.5}),
                Lang.tr("Глас {n}"),
                Lang.tr("Обнови")]
    }
}
)";

QStringList probe()
{
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData(kProbe, QUrl("qrc:/probe.qml"));
    std::unique_ptr<QObject> object(component.create());
    // Returning the error text makes a QML failure readable in the failed comparison.
    if (!object)
        return {component.errorString()};
    QVariant result;
    QMetaObject::invokeMethod(object.get(), "texts", Q_RETURN_ARG(QVariant, result));
    return result.toStringList();
}

TEST(LangShim, QmlTranslatesWithArgumentsInTheirOrder)
{
    test::Sandbox sandbox;
    test::run(Lang::instance().set("bg"));
    EXPECT_EQ(probe(), (QStringList{"bg", "Караш ", "xy y", "12 дни · 2.5 км", "Глас {n}", "Обнови"}));

    test::run(Lang::instance().set("en"));
    EXPECT_EQ(probe(), (QStringList{"en", "Driving ", "xy y", "12 дни · 2.5 км", "Voice {n}", "Refresh"}));
    test::run(Lang::instance().set("bg"));
}

} // namespace
