#include "gui/main_window/input_list_rows.h"

#include <QFontMetrics>

#include <algorithm>

namespace kavrel {

QSize InputListRows::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The style's margins around the text, measured on this row; the text as wide as the
  // widest one.
  const QSize own = QStyledItemDelegate::sizeHint(option, index);
  const int ownText = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
  const int margins = std::max(0, own.width() - ownText);
  return {std::max(own.width(), widestText_ + margins), kInputListRowHeight};
}

}  // namespace kavrel
