#include "platform/translation.h"

#include <QApplication>
#include <gtest/gtest.h>

// Tests that need Qt run inside one application object on the offscreen platform.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // As the program does: Qt's own texts in German.
    installGermanQtTexts(application);
    return RUN_ALL_TESTS();
}
