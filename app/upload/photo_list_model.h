#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace snapvane::upload {

// The chosen folder's photos, in list order, with where each one stands: held by the journal as
// uploaded, being sent, refused or skipped. Photos that arrive or vanish insert and remove rows
// rather than reset the list, so a view keeps its place and its tiles.
class PhotoListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        FileNameRole,
        UploadedRole,
        SendingRole,
        RefusedRole,
        RefusalRole, // the service's message
        SkippedRole,
        SkipReasonRole,
        SendProgressRole, // 0 to 1: the share of the photo's request on the wire
        StatusTextRole,   // where the photo stands, in words; empty for a photo not yet sent
        TileStateRole,    // the one mark its tile shows: a TileState
    };
    Q_ENUM(Role)

    // A photo can stand several ways at once (uploaded before, refused now); its tile shows one.
    enum TileState {
        Unmarked,
        Sending,
        Refused,
        Skipped,
        Uploaded,
    };
    Q_ENUM(TileState)

    using TextLookup = std::function<QString(const char* key)>;

    explicit PhotoListModel(QObject* parent = nullptr);
    // The texts of the status role; without them the role stays empty.
    void setTextLookup(TextLookup text) { text_ = std::move(text); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(photos_.size()); }
    QStringList paths() const;
    bool contains(const QString& path) const { return rows_.contains(path); }

    // A new list: the view starts over.
    void reset(const QStringList& paths);
    // A photo that arrived joins the end of the list.
    void append(const QString& path);
    // A photo that went away leaves its row; false when it was not listed.
    bool remove(const QString& path);

    // Photos the journal holds for this event and account, by file name.
    void setUploadedNames(const QSet<QString>& names);
    void markUploaded(const QString& name);
    // The photo on its way; an empty name clears it.
    void setSending(const QString& name);
    // How far the photo being sent is on the wire; ignored for any other photo.
    void setSendProgress(const QString& name, double fraction);
    void markRefused(const QString& name, const QString& message);
    void markSkipped(const QString& name, const QString& reason);
    // A new run: refusals and skips of the last one are forgotten.
    void clearOutcomes();

  signals:
    void countChanged();

  private:
    struct Photo {
        QString path;
        QString fileName;
        bool uploaded = false;
        bool sending = false;
        double sendProgress = 0;
        QString refusal; // empty unless refused
        QString skip;    // empty unless skipped
        bool refused = false;
        bool skipped = false;
    };

    int rowOfName(const QString& name) const;
    static TileState tileState(const Photo& photo);
    QString statusText(const Photo& photo) const;
    void changed(int row, const QList<int>& roles);
    void reindex();

    QList<Photo> photos_;
    QHash<QString, int> rows_;     // path -> row
    QHash<QString, int> nameRows_; // file name -> row
    QString sending_;
    TextLookup text_;
};

} // namespace snapvane::upload
