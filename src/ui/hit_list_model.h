#pragma once
// CHitListModel: the rows of the hit list, one per document or status, each
// owning its CHitDoc. Every presentation of the list (icons, small icons,
// list, details) is a view of this one model. The model stores no texts: the
// six columns are produced from the record whenever a view asks, so a merged
// hit only swaps the record and its picture.

#include <QAbstractTableModel>
#include <QIcon>

#include <memory>
#include <vector>

#include "document/hit_doc.h"

// The picture of a record, an index into the image strips: 0 document,
// 1 folder, 2 program, 3 failure (4xx, 5xx), 4 redirection (3xx),
// 5 success (1xx, 2xx).
int ImageForHit(const CHitDoc& hit);

// The order of two records under a column: negative when a goes first.
// Column 0 (and any unknown column) uses the "Hit Name" rule: folders
// first, then successful documents by name and folder, then the other
// records by ascending status.
int CompareHits(const CHitDoc& a, const CHitDoc& b, int column);

// The text a row shows in a column.
QString HitColumnText(const CHitDoc& hit, int column);

class CHitListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 6;
    static constexpr int kImageCount = 6;

    explicit CHitListModel(QObject* parent = nullptr);
    ~CHitListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Takes the record. A record of a listed document or status replaces the
    // row's record in place, adding the row's count to its own; any other
    // record becomes a new row at the top, whatever the order the rows were
    // sorted in. True when the record is shown.
    bool AddHit(std::unique_ptr<CHitDoc> pHit);
    // Sorts every row by the column (always the same direction).
    void SortBy(int column);
    // Deletes a row and its record.
    void RemoveRow(int row);
    // Deletes every row and record.
    void Clear();

    const CHitDoc* Hit(int row) const;
    // The row that holds the record, or -1.
    int RowOf(const CHitDoc* pHit) const;

    // The pictures: index i of each list is picture i of the strip. An empty
    // list leaves that size without pictures.
    void SetImages(QList<QIcon> large, QList<QIcon> small);
    // Icon views show the large pictures, the others the small ones.
    void SetLargeImages(bool large);

signals:
    // A record is about to be deleted (merge, removal, clear); anything that
    // points at it must let go.
    void hitDeleted(const CHitDoc* pHit);

private:
    QIcon Image(const CHitDoc& hit) const;
    int FindRow(const CHitDoc& hit) const;

    std::vector<std::unique_ptr<CHitDoc>> m_rows;
    QList<QIcon> m_imagesLarge;
    QList<QIcon> m_imagesSmall;
    bool m_bLargeImages { false };
};
