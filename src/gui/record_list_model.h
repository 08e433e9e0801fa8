// The upload dialog's record list: the listed rows of one kind under that kind's column titles.
// Rows arrive in batches and each goes on top, as the query job reports them; a deque keeps
// that cheap for long lists.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <deque>
#include <string>
#include <vector>

#include "devicedb/record_kind.h"
#include "upload/upload_port.h"

namespace tavrel::gui {

// A field as a cell or label shows it: on one line, at most `limit` characters and "…" after
// them, each bidi embedding, override or isolate control (U+202A–U+202E, U+2066–U+2069) as
// U+FFFD. A damaged or hostile device can hold megabytes in one field; laying that out would
// stall the window, and a control could make the text read as something it is not.
QString DisplayText(const std::string& value, int limit);

class RecordListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Empties the list and sets its columns.
  void Reset(const QStringList& titles);
  void Clear();
  // Each row of `rows` goes above all rows before it; `rowids[i]` is where `rows[i]` sits.
  void InsertRowsOnTop(std::vector<ListRow> rows, std::vector<std::int64_t> rowids);

  // The records (id in column 0, and place) from top to bottom.
  std::vector<RecordRow> Records() const;
  // Row of the first record with `id`, or -1.
  int RowOf(const std::string& id) const;
  const ListRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList m_titles;
  std::deque<ListRow> m_rows;
  std::deque<std::int64_t> m_rowids;
};

}  // namespace tavrel::gui
