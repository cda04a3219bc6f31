// The accessible interfaces of the custom-painted widgets (the position bar, the
// channel lights) and of windows made of plain widgets, handed to Qt's accessibility, which asks for a widget's
// interface when an assistive technology or a test first reads it.
#pragma once

void InstallAccessibleWidgets();
