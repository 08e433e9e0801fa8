/*
 * Serves a table view from two parallel deques, cells and rowids, which are filled and emptied
 * together so that one index means the same record in both. Changes sit between Qt's begin and end
 * calls, which keep attached views in step. Rows keep their full values; they are shortened only
 * on the way to a cell, so lookups by id compare uncut text.
 */
#include "record_list_model.h"

#include <algorithm>

namespace tavrel::gui {

namespace {

// A list cell shows no more, as list views of the platform this program came from did.
constexpr int kCellCharacters = 259;

}  // namespace

QString DisplayText(const std::string& value, int limit) {
  // A UTF-8 character takes at most four bytes, so a sequence cut here lies past the limit.
  const std::size_t bytes = std::min(value.size(), static_cast<std::size_t>(limit) * 4 + 4);
  // For limit 259 at most 1040 bytes are decoded. Even with a broken sequence at the end, they
  // give more than 259 units, so the cut below removes the damaged tail.
  QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(bytes));
  if (text.size() > limit) {
    // The limit counts UTF-16 units; a surrogate pair astride it is dropped whole, leaving 258 of
    // 259.
    text.truncate(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
    text += QChar(0x2026);
  } else if (bytes < value.size()) {
    text += QChar(0x2026);
  }
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (c.isSpace()) {
      c = ' ';  // line and paragraph separators too
    } else if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
      c = QChar::ReplacementCharacter;  // seen, and reordering nothing
    }
  }
  return text;
}

void RecordListModel::Reset(const QStringList& titles) {
  beginResetModel();
  m_titles = titles;
  m_rows.clear();
  m_rowids.clear();
  endResetModel();
}

void RecordListModel::Clear() {
  if (m_rows.empty()) return;
  beginResetModel();
  m_rows.clear();
  m_rowids.clear();
  endResetModel();
}

void RecordListModel::InsertRowsOnTop(std::vector<ListRow> rows,
                                      std::vector<std::int64_t> rowids) {
  // An empty batch would announce a last row of -1, an invalid range.
  if (rows.empty()) return;
  beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
  // Rows a, b end up as b, a. Both loops reverse alike, which keeps rowids beside their rows if
  // the two vectors are equally long.
  for (ListRow& row : rows) m_rows.push_front(std::move(row));
  for (std::int64_t rowid : rowids) m_rowids.push_front(rowid);
  endInsertRows();
}

std::vector<RecordRow> RecordListModel::Records() const { return ListedRecords(m_rows, m_rowids); }

int RecordListModel::RowOf(const std::string& id) const {
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    if (!m_rows[i].empty() && m_rows[i][0] == id) return static_cast<int>(i);
  }
  return -1;
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const ListRow& row = m_rows[static_cast<std::size_t>(index.row())];
  const auto column = static_cast<std::size_t>(index.column());
  // A row may have fewer fields than there are titles; the missing cells are blank.
  return column < row.size() ? DisplayText(row[column], kCellCharacters) : QString();
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size()) return {};
  if (role == Qt::DisplayRole) return m_titles[section];
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

}  // namespace tavrel::gui
