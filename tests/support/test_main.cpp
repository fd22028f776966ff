// Quillvane tests: the shared main. Isolates HOME and the settings folder, then runs gtest with
// an offscreen application object.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/test_files.h"

int main(int argc, char** argv) {
    qv::test::isolate_user_environment();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qv::test::use_design_sized_font();
    return RUN_ALL_TESTS();
}
