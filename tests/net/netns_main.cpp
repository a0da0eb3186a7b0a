// The main of the tests that change the network under their connections: the process goes into a
// network namespace of its own before anything else, since a namespace entered once threads run (Qt's,
// GoogleTest's) would hold only the thread that entered it. Children the tests start (nginx, the relay)
// are in it too. Where the system allows no namespace the tests skip, saying why.
#include "net_namespace.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char **argv)
{
    corvane::fakes::NetNamespace::enter();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
