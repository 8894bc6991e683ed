// How the input list draws its rows: 13 pixels high, and all as wide as the longest path, so
// that a long path is never cut short and the list scrolls sideways to show it whole.
//
// The list has every row the same size (which keeps a list of many thousand paths quick to
// lay out); this delegate gives that size from the widest path the list holds, which the
// main window keeps up to date as paths come and go.
#pragma once

#include <QStyledItemDelegate>

namespace kavrel {

inline constexpr int kInputListRowHeight = 13;

class InputListRows final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The width in pixels of the widest text of the list.
  void SetWidestText(int pixels) { widestText_ = pixels; }
  int WidestText() const { return widestText_; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int widestText_ = 0;
};

}  // namespace kavrel
