#pragma once
// The program's own pictures, drawn rather than shipped.
#include <QPixmap>

// A banner in the program's colours with its name and a cheque book.
QPixmap pelquinBanner(int width, int height);
