/*
 * Each call uses qobject_cast to tell a list box from any other widget and treats every other
 * widget as a combo box, so callers may pass only those two kinds. Items is built from Count and
 * Item. Select and Replace block the list box's signals, so changing its selection there raises
 * none of its events. After Add, Select and Replace, a combo box is left with the selection the
 * caller gave, not the one the combo box would pick itself.
 */
#include "item_lists.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

namespace item_lists {

int Count(QWidget* list) {
    if (auto* l = qobject_cast<QListWidget*>(list)) return l->count();
    return static_cast<QComboBox*>(list)->count();
}

QString Item(QWidget* list, int index) {
    if (auto* l = qobject_cast<QListWidget*>(list)) return l->item(index)->text();
    return static_cast<QComboBox*>(list)->itemText(index);
}

int Selected(QWidget* list) {
    // A list box can have a current row with nothing selected, so the row counts only while some
    // item is selected.
    if (auto* l = qobject_cast<QListWidget*>(list))
        return l->selectedItems().isEmpty() ? -1 : l->currentRow();
    return static_cast<QComboBox*>(list)->currentIndex();
}

void Select(QWidget* list, int index) {
    // The range is checked once, before the cast, for both kinds. For example, index 5 in a list
    // of 3 items selects nothing.
    const bool inRange = index >= 0 && index < Count(list);
    if (auto* l = qobject_cast<QListWidget*>(list)) {
        const QSignalBlocker blocker(l);
        if (inRange) {
            l->setCurrentRow(index);
        } else {
            // Clearing only the current row could leave a selected item behind, so both are
            // cleared.
            l->clearSelection();
            l->setCurrentRow(-1);
        }
        l->viewport()->update();
        return;
    }
    static_cast<QComboBox*>(list)->setCurrentIndex(inRange ? index : -1);
}

void Add(QWidget* list, const QString& item) {
    if (auto* l = qobject_cast<QListWidget*>(list)) {
        l->addItem(item);
        return;
    }
    // A combo box selects the first item added to an empty list; the script did not ask for that.
    auto* combo = static_cast<QComboBox*>(list);
    // For example, an empty combo box has index -1; adding the first item makes it 0, and setting
    // -1 again undoes that.
    const int selected = combo->currentIndex();
    combo->addItem(item);
    combo->setCurrentIndex(selected);
}

// takeItem hands the item to the caller, so deleting it frees the item. An index out of range
// gives null, which delete ignores.
void Remove(QWidget* list, int index) {
    if (auto* l = qobject_cast<QListWidget*>(list))
        delete l->takeItem(index);
    else
        static_cast<QComboBox*>(list)->removeItem(index);
}

void Replace(QWidget* list, const QStringList& items) {
    if (auto* l = qobject_cast<QListWidget*>(list)) {
        const QSignalBlocker blocker(l);
        l->clear();
        l->addItems(items);
        l->setCurrentRow(-1);
        l->scrollToTop();
        return;
    }
    auto* combo = static_cast<QComboBox*>(list);
    combo->clear();
    combo->addItems(items);
    // Adding items to an emptied combo box makes the first one current, and this undoes that.
    combo->setCurrentIndex(-1);
}

QStringList Items(QWidget* list) {
    QStringList items;
    const int n = Count(list);
    for (int i = 0; i < n; ++i) items << Item(list, i);
    return items;
}

}  // namespace item_lists
