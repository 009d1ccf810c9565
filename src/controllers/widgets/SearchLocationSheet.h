#pragma once

#include "models/CountryWiseAreaModel.h"

#include <QAbstractListModel>
#include <QList>
#include <functional>
#include <memory>

// The bottom sheet that finds and picks one search location. Each opening
// starts with an empty query and the full list; a pick runs the caller's
// action and then the back step (which closes a showing snack bar first).
class SearchLocationSheet : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int count READ rowCount NOTIFY filteredItemsChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
public:
    using OnSelected = std::function<void(const CountryWiseAreaModel &)>;
    enum Roles { NameRole = Qt::UserRole + 1, IdRole };

    SearchLocationSheet(QString title, QList<CountryWiseAreaModel> items, OnSelected onSelected);

    // Opens a sheet as a modal bottom sheet; returns the navigator entry id.
    // Opened on an empty list (the places could not be loaded at start), it
    // asks the settings controller for the places again and shows them once
    // they arrive, filtered by whatever has been typed meanwhile.
    static int show(const QString &title, const QList<CountryWiseAreaModel> &items, OnSelected onSelected);

    // Replaces the list offered, keeping the query.
    void setItems(QList<CountryWiseAreaModel> items);

    // Every location whose lower-cased name contains the lower-cased query;
    // the query is taken as typed (not trimmed). Returns indexes into items.
    static QList<int> filter(const QList<CountryWiseAreaModel> &items, const QString &query);

    QString title() const { return m_title; }
    QString emptyText() const;
    QString hintText() const;
    const QList<CountryWiseAreaModel> &filteredItems() const { return m_filtered; }

    Q_INVOKABLE void filterItems(const QString &query);
    Q_INVOKABLE void select(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void filteredItemsChanged();

private:
    QString m_title;
    QList<CountryWiseAreaModel> m_items;
    QList<CountryWiseAreaModel> m_filtered;
    QString m_query;
    OnSelected m_onSelected;
};
