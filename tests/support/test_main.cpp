// Quillvane tests: the shared main. Isolates HOME and the settings folder, then runs gtest with
// an offscreen application object.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "support/test_files.h"

int main(int argc, char** argv) {
    static qv::test::TempDir home("qvtest-home");
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() + "/.config").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
