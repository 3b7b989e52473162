#pragma once

#include "app/upload/run_report.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

namespace snapvane::upload {

// One list of the end report (the refused photos, or the skipped files) as rows with the photo's
// name and why. Follows the report by inserting and removing rows, so a view that shows it keeps
// its delegates while a watch adds or takes back a row.
class ReportRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        DetailRole, // the service's message, or why the file was skipped
    };
    Q_ENUM(Role)

    explicit ReportRowsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(rows_.size()); }
    const std::vector<RunReport::Row>& rows() const { return rows_; }
    // The rows become `rows`: rows that are kept stay, others are inserted or removed.
    void follow(const std::vector<RunReport::Row>& rows);

  signals:
    void countChanged();

  private:
    void insertRow(int at, const RunReport::Row& row);
    void removeRowsFrom(int first, int last);

    std::vector<RunReport::Row> rows_;
};

} // namespace snapvane::upload
