#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QString>

// Shared fixtures of the service tests: a real JPEG drawn with Qt, an upload body with the members
// in the client's order, and reading a record that came as JSON text or as a JSON string.
namespace devservice_test {

inline QByteArray makeJpeg(int width = 320, int height = 200,
                           QColor colour = QColor(30, 120, 200)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(width / 4, height / 4, width / 3, height / 3);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

inline QByteArray uploadBody(qint64 eventId, const QString& fileName, const QByteArray& photo,
                             qint64 declaredSize = -1, const QByteArray& secondBase64 = {},
                             const QString& folder = QStringLiteral("folder")) {
    const QByteArray base64 = photo.toBase64();
    QByteArray body =
        "{\"EtkinlikId\":" + QByteArray::number(eventId) + ",\"DosyaAdi\":" +
        QJsonDocument(QJsonArray{fileName}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
        ",\"FotografBoyutu\":" +
        QByteArray::number(declaredSize < 0 ? photo.size() : declaredSize) +
        ",\"Uzanti\":\"jpg\",\"ResimByte\":\"" + (secondBase64.isNull() ? base64 : secondBase64) +
        "\",\"ResimYolu\":" +
        QJsonDocument(QJsonArray{folder}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
        ",\"DosyaBase64\":\"" + base64 + "\"}";
    return body;
}

// The record of an API answer: the body is either the object's JSON text or a JSON string
// holding it, depending on the service's answer style.
inline QJsonObject record(const QByteArray& body) {
    const QJsonDocument direct = QJsonDocument::fromJson(body);
    if (direct.isObject())
        return direct.object();
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]");
    if (!wrapped.isArray() || !wrapped.array().at(0).isString())
        return {};
    return QJsonDocument::fromJson(wrapped.array().at(0).toString().toUtf8()).object();
}

} // namespace devservice_test
