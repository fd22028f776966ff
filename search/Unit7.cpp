// Quillvane: the search results window (placeholder until the search module lands).
#include "search/Unit7.h"
TForm7* Form7 = nullptr;
TForm7::TForm7(QWidget* parent) : QWidget(parent) { setWindowTitle("Search results"); }
