// The ways the record view opens from the upload dialog's list, the mouse and the keyboard
// alike: a double-click on a row; Space, Ctrl+Enter or the context menu's "查看记录(&V)" on the
// focused row. Enter alone stays the dialog's.
#pragma once

#include <functional>

class QTableView;

namespace tavrel::gui {

// Calls `open` on the list's thread with the row to show.
void OfferRecordView(QTableView* list, std::function<void(int row)> open);

}  // namespace tavrel::gui
