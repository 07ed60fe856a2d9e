/*
 * Keeps the hit records in one vector and derives pictures, column texts and sort order from them
 * on demand. A new hit passes through FindRow, which either finds the row whose record it replaces
 * or sends it to the top. Before a record is destroyed in a merge, removal or clear, hitDeleted
 * goes out while the pointer is still valid. Changes are announced to the views through the begin
 * and end calls or the dataChanged and layoutChanged signals.
 */
#include "ui/hit_list_model.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/time_format.h"
#include "res/strings.h"

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Negative, 0 or positive for a before, equal to or after b.
template <typename T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int HitNameOrder(const CHitDoc& a, const CHitDoc& b)
{
    if (a.m_bFolder != b.m_bFolder)
        return a.m_bFolder ? -1 : 1;
    // From here on both records are folders or both are not. Document statuses go before the rest,
    // by name and then by folder.
    if (CHitDoc::IsDocumentStatus(a.m_nStatus)) {
        if (!CHitDoc::IsDocumentStatus(b.m_nStatus))
            return -1;
        if (int byName = CompareNoCase(a.m_strName, b.m_strName))
            return byName;
        return CompareNoCase(a.m_strFolder, b.m_strFolder);
    }
    if (CHitDoc::IsDocumentStatus(b.m_nStatus))
        return 1;
    return Order(a.m_nStatus, b.m_nStatus);
}

} // namespace

int ImageForHit(const CHitDoc& hit)
{
    // Indexed by the hundreds of the status: 404 gives entry 4, picture 3; 304 gives entry 3,
    // picture 4. Entry 0 serves 1 to 99.
    static constexpr int kByHundreds[] = { 2, 5, 5, 4, 3, 3 };
    if (hit.m_nStatus != 0 && !CHitDoc::IsDocumentStatus(hit.m_nStatus)) {
        // The server answers only with the statuses of its string table;
        // anything outside the table is shown as a failure.
        if (hit.m_nStatus < 0 || hit.m_nStatus >= 600)
            return 3;
        return kByHundreds[hit.m_nStatus / 100];
    }
    if (hit.m_bCgi)
        return 2;
    return hit.m_bFolder ? 1 : 0;
}

int CompareHits(const CHitDoc& a, const CHitDoc& b, int column)
{
    switch (column) {
    case 1:
        return CompareNoCase(a.m_strFolder, b.m_strFolder);
    case 2:
        // The arguments are swapped so that larger counts go first: with 5 hits in a and 2 in b,
        // Order(2, 5) is -1. The times below work the same way, latest first.
        return Order(b.m_nHits, a.m_nHits);
    case 3:
        return Order(b.m_timeLastHit, a.m_timeLastHit);
    case 4:
        return CompareNoCase(a.m_strReferer, b.m_strReferer);
    case 5:
        return CompareNoCase(a.m_strUrl, b.m_strUrl);
    default:
        return HitNameOrder(a, b);
    }
}

QString HitColumnText(const CHitDoc& hit, int column)
{
    switch (column) {
    case 0:
        return Utf8(hit.m_strName);
    case 1:
        return Utf8(hit.m_strFolder);
    case 2:
        return QString::number(hit.m_nHits);
    case 3:
        // A record without hits has no last-hit time to show.
        if (hit.m_nHits <= 0)
            return QString();
        return Utf8(FormatLocalTime(std::string(res::LoadString(IDS_LOG_TIME_FORMAT)).c_str(), hit.m_timeLastHit));
    case 4:
        return Utf8(hit.m_strReferer);
    case 5:
        return Utf8(hit.m_strUrl);
    default:
        return QString();
    }
}

CHitListModel::CHitListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

CHitListModel::~CHitListModel() = default;

int CHitListModel::rowCount(const QModelIndex& parent) const
{
    // The cells of a table have no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CHitListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CHitListModel::data(const QModelIndex& index, int role) const
{
    const CHitDoc* pHit = index.isValid() ? Hit(index.row()) : nullptr;
    if (!pHit)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return HitColumnText(*pHit, index.column());
    if (role == Qt::DecorationRole && index.column() == 0)
        return Image(*pHit);
    return {};
}

QVariant CHitListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        // Relies on the column titles having consecutive string ids from IDS_COLUMN_NAME.
        std::string_view text = res::LoadString(IDS_COLUMN_NAME + static_cast<unsigned>(section));
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

// The first row from the top with the same name, ignoring case, whose folder
// is the same too; the folder is compared only for rows of that name.
int CHitListModel::FindRow(const CHitDoc& hit) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const CHitDoc& row = *m_rows[i];
        if (EqualsNoCase(row.m_strName, hit.m_strName) && EqualsNoCase(row.m_strFolder, hit.m_strFolder))
            return static_cast<int>(i);
    }
    return -1;
}

bool CHitListModel::AddHit(std::unique_ptr<CHitDoc> pHit)
{
    if (!pHit)
        return false;
    int row = FindRow(*pHit);
    if (row >= 0) {
        std::unique_ptr<CHitDoc>& slot = m_rows[static_cast<size_t>(row)];
        // Adds the old count before the old record goes: 1 new hit on a row with 4 makes 5. The
        // move into slot then deletes the old record, so hitDeleted has to come first.
        pHit->m_nHits += slot->m_nHits;
        emit hitDeleted(slot.get());
        slot = std::move(pHit);
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
        return true;
    }
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.insert(m_rows.begin(), std::move(pHit));
    endInsertRows();
    return true;
}

void CHitListModel::SortBy(int column)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after layoutAboutToBeChanged, since a view may create persistent indexes in answer to
    // it. Row numbers are about to change, so each index is tied to its record's address, which
    // stays the same when the sort moves the unique_ptrs.
    QModelIndexList before = persistentIndexList();
    std::vector<const CHitDoc*> held;
    held.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        held.push_back(Hit(index.row()));

    // Stability keeps equal rows in their former order: sorting by name and then by folder leaves
    // the name order in place within each folder.
    std::stable_sort(m_rows.begin(), m_rows.end(),
        [column](const auto& a, const auto& b) { return CompareHits(*a, *b, column) < 0; });

    // Selection and current row follow their records to the new places.
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(RowOf(held[static_cast<size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CHitListModel::RemoveRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    auto it = m_rows.begin() + row;
    // Sent before erase destroys the record, so that receivers can still read through the pointer.
    emit hitDeleted(it->get());
    m_rows.erase(it);
    endRemoveRows();
}

void CHitListModel::Clear()
{
    beginResetModel();
    // Every record is announced before the first one is destroyed.
    for (const auto& pHit : m_rows)
        emit hitDeleted(pHit.get());
    m_rows.clear();
    endResetModel();
}

const CHitDoc* CHitListModel::Hit(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    return m_rows[static_cast<size_t>(row)].get();
}

int CHitListModel::RowOf(const CHitDoc* pHit) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == pHit)
            return static_cast<int>(i);
    return -1;
}

void CHitListModel::SetImages(QList<QIcon> large, QList<QIcon> small)
{
    m_imagesLarge = std::move(large);
    m_imagesSmall = std::move(small);
    // Only column 0 carries a picture. Without rows there is no index range to name.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), { Qt::DecorationRole });
}

void CHitListModel::SetLargeImages(bool large)
{
    if (large == m_bLargeImages)
        return;
    m_bLargeImages = large;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), { Qt::DecorationRole });
}

QIcon CHitListModel::Image(const CHitDoc& hit) const
{
    const QList<QIcon>& images = m_bLargeImages ? m_imagesLarge : m_imagesSmall;
    int i = ImageForHit(hit);
    // ImageForHit gives 0 to 5; an empty or short list yields an empty icon instead of an access
    // past its end.
    return i < images.size() ? images[i] : QIcon();
}
