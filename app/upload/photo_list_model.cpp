/*
 * Serves the photo list to a view and keeps each photo's flags, which the marking methods change
 * by file name. Two hashes lead from path and file name to the row, and must match photos_
 * whenever a method looks a row up. Changes to the list itself run between Qt's begin and end
 * calls, while changes to a photo go out through changed() with the roles they touch. sending_
 * remembers the name on its way, so that the next setSending can clear the old mark.
 */
#include "app/upload/photo_list_model.h"

#include <QFileInfo>

#include <algorithm>

namespace snapvane::upload {

PhotoListModel::PhotoListModel(QObject* parent) : QAbstractListModel(parent) {}

int PhotoListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has rows, and a photo has no children.
    return parent.isValid() ? 0 : int(photos_.size());
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= photos_.size())
        return {};
    const Photo& photo = photos_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case PathRole:
        return photo.path;
    case FileNameRole:
        return photo.fileName;
    case UploadedRole:
        return photo.uploaded;
    case SendingRole:
        return photo.sending;
    case RefusedRole:
        return photo.refused;
    case RefusalRole:
        return photo.refusal;
    case SkippedRole:
        return photo.skipped;
    case SkipReasonRole:
        return photo.skip;
    case SendProgressRole:
        return photo.sendProgress;
    case StatusTextRole:
        return statusText(photo);
    case TileStateRole:
        return int(tileState(photo));
    default:
        return {};
    }
}

QHash<int, QByteArray> PhotoListModel::roleNames() const {
    return {{PathRole, "path"},
            {FileNameRole, "fileName"},
            {UploadedRole, "uploaded"},
            {SendingRole, "sending"},
            {RefusedRole, "refused"},
            {RefusalRole, "refusal"},
            {SkippedRole, "skipped"},
            {SkipReasonRole, "skipReason"},
            {SendProgressRole, "sendProgress"},
            {StatusTextRole, "statusText"},
            {TileStateRole, "tileState"}};
}

PhotoListModel::TileState PhotoListModel::tileState(const Photo& photo) {
    // This run's news first: a photo being sent again, or refused now, was uploaded before.
    if (photo.sending)
        return Sending;
    if (photo.refused)
        return Refused;
    if (photo.skipped)
        return Skipped;
    if (photo.uploaded)
        return Uploaded;
    return Unmarked;
}

QString PhotoListModel::statusText(const Photo& photo) const {
    if (!text_)
        return {};
    // Built on tileState, so the words and the tile's mark cannot disagree when several flags are
    // set.
    switch (tileState(photo)) {
    case Sending:
        return text_("uploadView.tileSending");
    case Refused:
        return text_("uploadView.tileRefused").arg(photo.refusal);
    case Skipped:
        return text_("uploadView.tileSkipped").arg(photo.skip);
    case Uploaded:
        return text_("uploadView.tileUploaded");
    case Unmarked:
        break;
    }
    return {};
}

QStringList PhotoListModel::paths() const {
    QStringList list;
    list.reserve(photos_.size());
    for (const Photo& photo : photos_)
        list << photo.path;
    return list;
}

// Rebuilds both hashes from scratch, since a removal shifts the rows behind it: taking out row 1
// of three turns row 2 into row 1. When two paths share a file name, the later row wins in
// nameRows_.
void PhotoListModel::reindex() {
    rows_.clear();
    nameRows_.clear();
    for (int row = 0; row < photos_.size(); ++row) {
        rows_.insert(photos_[row].path, row);
        nameRows_.insert(photos_[row].fileName, row);
    }
}

void PhotoListModel::reset(const QStringList& paths) {
    beginResetModel();
    photos_.clear();
    photos_.reserve(paths.size());
    for (const QString& path : paths)
        photos_.append(Photo{path, QFileInfo(path).fileName()});
    // The new photos start with sending unset. Were the old name kept, setSending with that same
    // name would return early and leave its photo unmarked.
    sending_.clear();
    reindex();
    endResetModel();
    emit countChanged();
}

void PhotoListModel::append(const QString& path) {
    // A path already listed is ignored, so an arrival reported twice adds no second row.
    if (rows_.contains(path))
        return;
    const int row = int(photos_.size());
    beginInsertRows({}, row, row);
    photos_.append(Photo{path, QFileInfo(path).fileName()});
    // Appending moves no earlier row, so adding to the hashes is enough and no full reindex is
    // needed.
    rows_.insert(path, row);
    nameRows_.insert(photos_.back().fileName, row);
    endInsertRows();
    emit countChanged();
}

bool PhotoListModel::remove(const QString& path) {
    const auto found = rows_.constFind(path);
    if (found == rows_.constEnd())
        return false;
    const int row = *found;
    beginRemoveRows({}, row, row);
    photos_.removeAt(row);
    // Done before endRemoveRows, as views may query the model as soon as that signal goes out.
    reindex();
    endRemoveRows();
    emit countChanged();
    return true;
}

int PhotoListModel::rowOfName(const QString& name) const {
    // An unknown name gives -1, which callers must test before they index photos_.
    return nameRows_.value(name, -1);
}

// The caller has to name the derived roles too: StatusTextRole and TileStateRole are computed from
// the flags, and a view told only of the flag could keep showing the old mark.
void PhotoListModel::changed(int row, const QList<int>& roles) {
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

void PhotoListModel::setUploadedNames(const QSet<QString>& names) {
    for (int row = 0; row < photos_.size(); ++row) {
        const bool uploaded = names.contains(photos_[row].fileName);
        // The set is the full truth: names missing from it lose their mark. Only rows that really
        // change are announced, so passing the same set again causes no repaint.
        if (photos_[row].uploaded != uploaded) {
            photos_[row].uploaded = uploaded;
            changed(row, {UploadedRole, StatusTextRole, TileStateRole});
        }
    }
}

void PhotoListModel::markUploaded(const QString& name) {
    const int row = rowOfName(name);
    if (row < 0 || photos_[row].uploaded)
        return;
    photos_[row].uploaded = true;
    changed(row, {UploadedRole, StatusTextRole, TileStateRole});
}

void PhotoListModel::setSending(const QString& name) {
    if (name == sending_)
        return;
    // The previous photo may have left the list meanwhile; then there is no row to clear.
    if (const int before = rowOfName(sending_); before >= 0) {
        photos_[before].sending = false;
        photos_[before].sendProgress = 0;
        changed(before, {SendingRole, SendProgressRole, StatusTextRole, TileStateRole});
    }
    // Remembered even when no row has this name, so that progress reports are matched against the
    // latest photo.
    sending_ = name;
    if (const int row = rowOfName(name); row >= 0) {
        photos_[row].sending = true;
        photos_[row].sendProgress = 0;
        changed(row, {SendingRole, SendProgressRole, StatusTextRole, TileStateRole});
    }
}

void PhotoListModel::setSendProgress(const QString& name, double fraction) {
    // With nothing on its way sending_ is empty too, so an empty name would otherwise pass as a
    // match. Late reports for an earlier photo stop here as well.
    if (name.isEmpty() || name != sending_)
        return;
    const int row = rowOfName(name);
    if (row < 0)
        return;
    // Clamping comes before the comparison, so a report of 1.2 after 1.0 becomes 1.0 and is
    // dropped as unchanged.
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (photos_[row].sendProgress == fraction)
        return;
    photos_[row].sendProgress = fraction;
    // Neither the status text nor the tile state depends on progress, so frequent reports refresh
    // this one role.
    changed(row, {SendProgressRole});
}

void PhotoListModel::markRefused(const QString& name, const QString& message) {
    const int row = rowOfName(name);
    if (row < 0)
        return;
    // The sending and uploaded flags stay as they are. While sending is still set the tile shows
    // Sending, and the refusal appears once setSending moves on.
    photos_[row].refused = true;
    photos_[row].refusal = message;
    changed(row, {RefusedRole, RefusalRole, StatusTextRole, TileStateRole});
}

void PhotoListModel::markSkipped(const QString& name, const QString& reason) {
    const int row = rowOfName(name);
    if (row < 0)
        return;
    photos_[row].skipped = true;
    photos_[row].skip = reason;
    changed(row, {SkippedRole, SkipReasonRole, StatusTextRole, TileStateRole});
}

void PhotoListModel::clearOutcomes() {
    for (int row = 0; row < photos_.size(); ++row) {
        Photo& photo = photos_[row];
        // Rows without an outcome are passed over and emit nothing; the uploaded mark outlives the
        // run.
        if (!photo.refused && !photo.skipped)
            continue;
        photo.refused = photo.skipped = false;
        photo.refusal.clear();
        photo.skip.clear();
        changed(row, {RefusedRole, RefusalRole, SkippedRole, SkipReasonRole, StatusTextRole,
                      TileStateRole});
    }
}

} // namespace snapvane::upload
