#include "record_view_keys.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTableView>

namespace tavrel::gui {

void OfferRecordView(QTableView* list, std::function<void(int row)> open) {
  QObject::connect(list, &QTableView::doubleClicked, list,
                   [open](const QModelIndex& index) { open(index.row()); });

  auto* view = new QAction(QCoreApplication::translate("RecordView", "查看记录(&V)"), list);
  view->setObjectName("viewRecord");
  // Keys the list itself does nothing useful with here (one row is selected at most), and not
  // Enter, which closes the dialog.
  view->setShortcuts({QKeySequence(Qt::Key_Space), QKeySequence(Qt::CTRL | Qt::Key_Return),
                      QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  view->setShortcutContext(Qt::WidgetShortcut);
  list->addAction(view);
  QObject::connect(view, &QAction::triggered, list, [list, open] {
    if (list->currentIndex().isValid()) open(list->currentIndex().row());
  });

  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, list,
                   [list, view](const QPoint& at) {
                     view->setEnabled(list->currentIndex().isValid());
                     QMenu menu(list);
                     menu.addAction(view);
                     menu.exec(list->viewport()->mapToGlobal(at));
                     view->setEnabled(true);  // the keys keep working
                   });
}

}  // namespace tavrel::gui
