/*
 * Presents one list of a report to Qt views and keeps it in step with the report through follow().
 * That method edits rows_ towards the wanted list one row at a time, using insertRow() and
 * removeRowsFrom(), which announce each change to the views. Reads go through data(), by role.
 */
#include "app/upload/report_rows_model.h"

#include <algorithm>

namespace snapvane::upload {

ReportRowsModel::ReportRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int ReportRowsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has children.
    return parent.isValid() ? 0 : count();
}

QVariant ReportRowsModel::data(const QModelIndex& index, int role) const {
    // Must come before the row is used as a subscript: stale, foreign or out-of-range indexes get
    // an empty value instead.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RunReport::Row& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case DetailRole:
        return row.detail;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReportRowsModel::roleNames() const {
    return {{NameRole, "name"}, {DetailRole, "detail"}};
}

void ReportRowsModel::follow(const std::vector<RunReport::Row>& target) {
    // Compared at the end, so swapping one row for another emits no countChanged().
    const int before = count();
    // The report only appends, takes back single rows or starts over, so walking both lists once
    // keeps every row that stays.
    size_t i = 0;
    // Before each pass the first i rows already equal the target's. Rows A, B, C against target A,
    // C, D: A stays, B is removed, C stays, D is inserted.
    while (i < target.size()) {
        if (i < rows_.size() && rows_[i] == target[i]) {
            ++i;
            continue;
        }
        // Searched only from i on, since earlier target rows are already matched.
        const bool kept = i < rows_.size() && std::find(target.begin() + qsizetype(i), target.end(),
                                                        rows_[i]) != target.end();
        if (i < rows_.size() && !kept) {
            removeRowsFrom(int(i), int(i));
            continue;
        }
        // The old row at i is wanted later, or the old rows have run out, so the target's row goes
        // in front.
        insertRow(int(i), target[i]);
        ++i;
    }
    if (rows_.size() > target.size())
        removeRowsFrom(int(target.size()), count() - 1);
    if (count() != before)
        emit countChanged();
}

void ReportRowsModel::insertRow(int at, const RunReport::Row& row) {
    // Views need the begin and end calls around the change to keep their indexes valid.
    beginInsertRows({}, at, at);
    rows_.insert(rows_.begin() + at, row);
    endInsertRows();
}

void ReportRowsModel::removeRowsFrom(int first, int last) {
    beginRemoveRows({}, first, last);
    // `last` is inclusive, the end of erase() is not.
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
}

} // namespace snapvane::upload
