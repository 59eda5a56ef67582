// Test main for widget and non-widget tests alike: a QApplication on Qt's
// offscreen platform (unless the environment asks for another), private
// user folders so no test touches the user's files, and no bus or
// accessibility bridge but what a test starts itself.
#include "resources/resources.h"
#include "support/tempdir.h"
#include "support/testenvironment.h"

#include <cstdio>

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::isolateUserFolders();
    if (!testsupport::isolateServices())
        return 1;
    QApplication app(argc, argv);
    if (const QStringList missing = initResources(); !missing.isEmpty()) {
        std::fprintf(stderr, "pictures missing from the build: %s\n", qPrintable(missing.join(QStringLiteral(", "))));
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
