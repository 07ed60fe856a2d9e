// The hit list as a person uses it: rows that merge or arrive at the top,
// sorting by a heading, the pictures, the pop-ups chosen by the row under
// the cursor, open and edit through the desktop, and Clear View.

#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QTreeView>
#include <QtTest>

#include <cstdlib>
#include <ctime>

#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "platform/file_system.h"
#include "res/strings.h"
#include "ui/hit_images.h"
#include "ui/ostrelin_view.h"
#include "ui/shell_verbs.h"

namespace {

// The fields that decide how a hit is named, grouped and pictured. The strings are borrowed: the
// caller keeps them alive until MakeHit has returned.
struct HitRow {
    const char* name;
    const char* folder;
    int status;
    bool cgi;
    bool folderBit;
};

// Builds a record directly, without a request or a document. The referer stays as the constructor
// leaves it; tests that look at it set it afterwards.
std::unique_ptr<CHitDoc> MakeHit(const HitRow& row, int hits = 1, time_t when = 1000, const char* url = "/")
{
    auto pHit = std::make_unique<CHitDoc>();
    pHit->m_strName = row.name;
    pHit->m_strFolder = row.folder;
    pHit->m_nStatus = row.status;
    pHit->m_bCgi = row.cgi;
    pHit->m_bFolder = row.folderBit;
    pHit->m_nHits = hits;
    pHit->m_timeLastHit = when;
    pHit->m_strUrl = url;
    return pHit;
}

// A plain document answered with 200. Two pages of the same name share folder and status, so the
// list merges them into one row; tests use this to get a second hit on a row.
std::unique_ptr<CHitDoc> Page(const char* name, int hits = 1, time_t when = 1000)
{
    return MakeHit({ name, "/site/", 200, false, false }, hits, when);
}

// Reads the names through the model's own data call, top to bottom, so that one comparison checks
// the texts, the number of rows and their order.
QStringList Names(CHitListModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0)).toString();
    return names;
}

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function and each of its
// data rows. A slot ending in _data fills the table from which the test of the same name fetches
// its values. Each run therefore starts with an empty view of its own, while the two files made in
// initTestCase serve them all.
class TestHitList : public QObject {
    Q_OBJECT

private slots:
    // Sets both variables before the first view exists, so that the menus and types seen by the
    // tests depend on these two files and not on the machine.
    void initTestCase()
    {
        // A content-type table of the test's own, not the machine's.
        m_pTypes = std::make_unique<QTemporaryFile>();
        // A QTemporaryFile has no file name until it has been opened, and the name is needed for
        // the variable below.
        QVERIFY(m_pTypes->open());
        m_pTypes->write("text/html html htm\ntext/plain txt\nimage/gif gif\napplication/x-sh sh\n");
        // The file stays open while other code reads it by name, so the buffered bytes must be
        // written out now.
        m_pTypes->flush();
        qputenv("OSTRELIN_MIME_TYPES", m_pTypes->fileName().toUtf8());
        // A registry store of the test's own, where pictures of one kind
        // have an edit command.
        m_pStore = std::make_unique<QTemporaryFile>();
        QVERIFY(m_pStore->open());
        // The extension leads to a class name and the class to its edit command. The .png
        // extension is missing from the type table above, so in contextMenu its Edit item rests on
        // this entry alone.
        m_pStore->write("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\.png]\n@=\"pngfile\"\n\n"
                        "[HKEY_CLASSES_ROOT\\pngfile\\shell\\edit\\command]\n@=\"painter \\\"%1\\\"\"\n");
        m_pStore->flush();
        qputenv("OSTRELIN_REGISTRY", m_pStore->fileName().toUtf8());
    }

    // Builds the view and puts recorders in the two places where it would reach the desktop: the
    // launcher and the pop-up. A test then compares m_launched and m_menus with what it expects.
    void init()
    {
        m_pView = std::make_unique<COstrelinView>();
        m_pView->resize(900, 300);
        // The view must be shown and have a size, since the tests ask for visible widgets and
        // click at the positions of rows and headings.
        m_pView->show();
        m_launched.clear();
        // Nothing is started: the call is noted as a verb and a path, such as "open /site/b.html".
        // The launcher found here is kept for cleanup.
        m_previousLauncher = SetShellLauncher([this](ShellVerb verb, const std::string& path) {
            m_launched << QString(verb == ShellVerb::Open ? "open " : "edit ") + QString::fromStdString(path);
        });
        m_menus.clear();
        // Takes the place of showing the menu. A menu becomes one line, its title and then its
        // items with "-" for a separator, such as "Status: &Clear".
        m_pView->SetMenuPresenter([this](QMenu& menu, const QPoint&) {
            QStringList items;
            for (QAction* action : menu.actions())
                items << (action->isSeparator() ? "-" : action->text());
            m_menus << menu.title() + ": " + items.join(", ");
            // Runs inside the presenter, while the view still handles the right click. This is how
            // a test acts at the moment the pop-up is open. The hook is looked up at each call, so
            // a test can set it after init.
            if (m_whileMenuOpen)
                m_whileMenuOpen(menu);
        });
        // The hooks capture locals of their test by reference, so one left from an earlier test
        // must not be called again.
        m_whileMenuOpen = nullptr;
    }

    // The view goes first, so that the recording launcher is still in place for as long as the
    // view exists.
    void cleanup()
    {
        m_pView.reset();
        SetShellLauncher(m_previousLauncher);
    }

    void columns()
    {
        QTreeView* details = m_pView->DetailsList();
        const QStringList headings = { "Hit Name", "In Folder", "#Hits", "Time Last Hit", "Last Refered By", "Last URL" };
        const int widths[] = { 150, 200, 50, 140, 225, 200 };
        // The heading texts come from the model but the widths from the tree's header, so a column
        // added or moved has to be changed in both.
        for (int i = 0; i < headings.size(); ++i) {
            QCOMPARE(m_pView->Model().headerData(i, Qt::Horizontal).toString(), headings[i]);
            QCOMPARE(details->header()->sectionSize(i), widths[i]);
        }
        // A new view starts in the details presentation; the tests that use DetailsList without
        // setting a mode rely on it.
        QCOMPARE(m_pView->GetViewMode(), COstrelinView::LVS_REPORT);
    }

    void rowTexts()
    {
        // The expected time text is in UTC. tzset makes the C library take up the changed TZ, so
        // the text does not depend on the zone of the machine.
        qputenv("TZ", "UTC");
        tzset();
        auto pHit = MakeHit({ "index.html", "/site/", 200, false, false }, 3, 927640989, "/index.html");
        pHit->m_strReferer = "http://there/";
        QCOMPARE(HitColumnText(*pHit, 0), QString("index.html"));
        QCOMPARE(HitColumnText(*pHit, 1), QString("/site/"));
        QCOMPARE(HitColumnText(*pHit, 2), QString("3"));
        QCOMPARE(HitColumnText(*pHit, 3), QString("05/25/99 14:03:09"));
        QCOMPARE(HitColumnText(*pHit, 4), QString("http://there/"));
        QCOMPARE(HitColumnText(*pHit, 5), QString("/index.html"));
        // The moment of the last hit is still set in the record; the count of 0 alone empties the
        // column.
        pHit->m_nHits = 0;
        QCOMPARE(HitColumnText(*pHit, 3), QString()); // no time without a hit
    }

    // Each reported hit becomes a record through the document: HINT_HIT
    // only, and the first hit of a document is a row of count 1 at the top.
    void hitsFromTheDocument()
    {
        COstrelinDoc doc;
        doc.AddView(m_pView.get());
        // The test holds the reference a new request starts with and gives it back with DecRef at
        // the end, so the request can be reported twice.
        auto* pRequest = new CRequest;
        pRequest->m_nStatus = 200;
        pRequest->m_strFilePath = "/site/docs/Index.html";
        pRequest->m_strUrl = "/docs/Index.html";
        doc.ReportHit(pRequest);
        // The same request sent with hint 0 must be ignored by the view; were the hint not looked
        // at, the count checked below would be 2.
        doc.UpdateAllViews(nullptr, 0, pRequest);
        QCOMPARE(m_pView->Model().rowCount(), 1);
        QCOMPARE(HitColumnText(*m_pView->Model().Hit(0), 0), QString("Index.html"));
        QCOMPARE(HitColumnText(*m_pView->Model().Hit(0), 2), QString("1"));
        // Only the letter case of the path differs, so the hit goes to the existing row: still one
        // row, now with 1 + 1 = 2 hits.
        pRequest->m_strFilePath = "/site/docs/index.html";
        doc.ReportHit(pRequest);
        QCOMPARE(m_pView->Model().rowCount(), 1);
        QCOMPARE(m_pView->Model().Hit(0)->m_nHits, 2);
        QCOMPARE(m_pView->Model().Hit(0)->m_strName, std::string("index.html")); // the newer letter case
        pRequest->DecRef();
        // The view belongs to the fixture and outlives this local document, so the two are parted
        // before the document is destroyed.
        doc.RemoveView(m_pView.get());
    }

    void addHit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        // The row and the hit count are those of the new record after it was added. A merged
        // record carries the old count on: 1 + 1 = 2 for a.html, 3 + 1 = 4 for the 404 row. A
        // record that starts a row is at row 0 with 1 hit.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("hits");
        // The list before each case, top to bottom: c.html (2 hits),
        // 404 Not Found (3 hits), a.html (1 hit), all in /site/.
        // clang-format off
        QTest::newRow("same document, other case, keeps its place")
            << "A.HTML" << "/SITE/" << 200 << QStringList { "c.html", "404 Not Found", "A.HTML" } << 2 << 2;
        // Status rows have an empty folder and are told apart by their status, not by the URL: the
        // row began with /x and the new hit asks for /latest.
        QTest::newRow("another status hit adds to the status row")
            << "404 Not Found" << "" << 404 << QStringList { "c.html", "404 Not Found", "a.html" } << 1 << 4;
        QTest::newRow("same name in another folder is a new row at the top")
            << "a.html" << "/site/docs/" << 200 << QStringList { "a.html", "c.html", "404 Not Found", "a.html" } << 0 << 1;
        QTest::newRow("another status is another row")
            << "403 Forbidden" << "" << 403 << QStringList { "403 Forbidden", "c.html", "404 Not Found", "a.html" } << 0 << 1;
        // Status 206 is the exception to one row for each status: it counts as a hit on the
        // document that 200 made a row for.
        QTest::newRow("a part of a document adds to the document's row")
            << "a.html" << "/site/" << 206 << QStringList { "c.html", "404 Not Found", "a.html" } << 2 << 2;
        QTest::newRow("a refused part is a status row")
            << "416 Range Not Satisfiable" << "" << 416
            << QStringList { "416 Range Not Satisfiable", "c.html", "404 Not Found", "a.html" } << 0 << 1;
        // clang-format on
    }

    void addHit()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        QFETCH(int, row);
        QFETCH(int, hits);
        CHitListModel& model = m_pView->Model();
        // New rows go to the top, so the list is built from its last row to its first.
        QVERIFY(model.AddHit(Page("a.html", 1, 100)));
        QVERIFY(model.AddHit(MakeHit({ "404 Not Found", "", 404, false, false }, 3, 100, "/x")));
        QVERIFY(model.AddHit(Page("c.html", 2, 100)));

        std::string utf8Name = name.toStdString(), utf8Folder = folder.toStdString();
        auto pHit = MakeHit({ utf8Name.c_str(), utf8Folder.c_str(), status, false, false }, 1, 2000, "/latest");
        pHit->m_strReferer = "http://latest/";
        // The address is kept before ownership moves to the view. Finding it in the model
        // afterwards shows that a merge puts the new record in the row and carries the count over,
        // and does not just update the old record. Pointers to the replaced record are no longer
        // good after a merge.
        const CHitDoc* pNew = pHit.get();
        QVERIFY(m_pView->AddHit(std::move(pHit)));
        QCOMPARE(Names(model), names);
        QCOMPARE(model.RowOf(pNew), row);
        QCOMPARE(pNew->m_nHits, hits);
        // The row shows everything of the newest hit.
        QCOMPARE(model.data(model.index(row, 5)).toString(), QString("/latest"));
        QCOMPARE(model.data(model.index(row, 4)).toString(), QString("http://latest/"));
        QCOMPARE(pNew->m_timeLastHit, time_t(2000));
    }

    // Rows are sorted only when a heading is clicked: later rows still come
    // in at the top, and every click sorts the same way.
    void sortingByHeading()
    {
        CHitListModel& model = m_pView->Model();
        // Added in this order the rows stand as two, three, one, so neither the adding order nor
        // its reverse passes for the sorted one.
        model.AddHit(Page("one.html", 1));
        model.AddHit(Page("three.html", 3));
        model.AddHit(Page("two.html", 2));
        QHeaderView* header = m_pView->DetailsList()->header();
        // Ten pixels into the #Hits section keeps the click off its border, where a press would
        // resize the column.
        QPoint hitsHeading(header->sectionViewportPosition(2) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, hitsHeading);
        const QStringList sorted = { "three.html", "two.html", "one.html" };
        QCOMPARE(Names(model), sorted);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, hitsHeading);
        QCOMPARE(Names(model), sorted); // no reversal

        // With 1 hit this row would belong behind three.html and two.html if the list kept itself
        // sorted.
        model.AddHit(Page("new.html", 1));
        QCOMPARE(Names(model).first(), QString("new.html"));
    }

    void sortKeepsTheSelection()
    {
        CHitListModel& model = m_pView->Model();
        model.AddHit(Page("b.html", 1));
        model.AddHit(Page("a.html", 5));
        m_pView->DetailsList()->selectionModel()->select(model.index(1, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_pView->OnColumnClick(0);
        QCOMPARE(Names(model), QStringList({ "a.html", "b.html" }));
        QCOMPARE(m_pView->SelectedRows(), QList<int> { 1 }); // b.html stays selected
    }

    void compareHits_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("order");
        // clang-format off
        QTest::newRow("Hit Name: folders, documents by name, programs, statuses ascending")
            << 0 << QStringList { "docs", "a.html", "B.html", "b.html", "t.pl", "403 Forbidden", "404 Not Found" };
        QTest::newRow("an unknown column sorts as Hit Name")
            << 9 << QStringList { "docs", "a.html", "B.html", "b.html", "t.pl", "403 Forbidden", "404 Not Found" };
        // The two status rows have an empty folder and so come before /site/ and everything below
        // it.
        QTest::newRow("In Folder ascending")
            << 1 << QStringList { "403 Forbidden", "404 Not Found", "docs", "B.html", "a.html", "b.html", "t.pl" };
        // The counts run 9, 5, 4, 3, 2, 2, 1. The folder docs and the document B.html share the
        // count 2, and docs comes first.
        QTest::newRow("#Hits descending")
            << 2 << QStringList { "404 Not Found", "b.html", "a.html", "t.pl", "docs", "B.html", "403 Forbidden" };
        QTest::newRow("Time Last Hit, latest first")
            << 3 << QStringList { "403 Forbidden", "404 Not Found", "t.pl", "b.html", "a.html", "docs", "B.html" };
        QTest::newRow("Last URL ascending")
            << 5 << QStringList { "B.html", "a.html", "b.html", "docs", "404 Not Found", "t.pl", "403 Forbidden" };
        // clang-format on
    }

    void compareHits()
    {
        QFETCH(int, column);
        QFETCH(QStringList, order);
        CHitListModel& model = m_pView->Model();
        // Added bottom-up, so the list starts in the reverse of this order.
        model.AddHit(MakeHit({ "B.html", "/site/a/", 200, false, false }, 2, 100, "/a/B.html"));
        model.AddHit(MakeHit({ "404 Not Found", "", 404, false, false }, 9, 600, "/missing"));
        model.AddHit(MakeHit({ "t.pl", "/site/cgi-bin/", 0, true, false }, 3, 400, "/t.pl"));
        model.AddHit(MakeHit({ "b.html", "/site/c/", 200, false, false }, 5, 300, "/c/b.html"));
        model.AddHit(MakeHit({ "403 Forbidden", "", 403, false, false }, 1, 700, "/x"));
        model.AddHit(MakeHit({ "a.html", "/site/b/", 200, false, false }, 4, 200, "/b/a.html"));
        model.AddHit(MakeHit({ "docs", "/site/", 200, false, true }, 2, 150, "/docs/"));
        model.SortBy(column);
        QCOMPARE(Names(model), order);
    }

    void imageForHit_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cgi");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("image");
        // The last value is the place of the picture in the strip: 0 document, 1 folder, 2
        // program, 3 error, 4 redirection, 5 other answers from 100 to 299.
        QTest::newRow("document") << 200 << false << false << 0;
        QTest::newRow("folder") << 200 << false << true << 1;
        // A program keeps its picture whatever the two statuses tested here say: 0 while it runs
        // and 200 once it has answered.
        QTest::newRow("program still running") << 0 << true << false << 2;
        QTest::newRow("program answered 200") << 200 << true << false << 2;
        QTest::newRow("part of a document") << 206 << false << false << 0;
        // Among the statuses from 200 on, 200 and 206 mean a document was sent; 201 shares picture
        // 5 with the 1xx answers.
        QTest::newRow("201") << 201 << false << false << 5;
        QTest::newRow("100") << 100 << false << false << 5;
        QTest::newRow("301") << 301 << false << false << 4;
        QTest::newRow("304") << 304 << false << false << 4;
        QTest::newRow("403") << 403 << false << false << 3;
        QTest::newRow("404") << 404 << false << false << 3;
        QTest::newRow("503") << 503 << false << false << 3;
        // Odd statuses must still give a place from 0 to 5, since the result selects one of six
        // pictures. Here 42 falls to 2, while 600, 99999 and -404 all fall to 3.
        QTest::newRow("below 100") << 42 << false << false << 2;
        QTest::newRow("600 and beyond") << 600 << false << false << 3;
        QTest::newRow("far beyond") << 99999 << false << false << 3;
        QTest::newRow("negative") << -404 << false << false << 3;
    }

    void imageForHit()
    {
        QFETCH(int, status);
        QFETCH(bool, cgi);
        QFETCH(bool, folder);
        QFETCH(int, image);
        auto pHit = MakeHit({ "x", "/site/", status, cgi, folder });
        QCOMPARE(ImageForHit(*pHit), image);
    }

    // Both strips give six pictures whose green background is transparent,
    // drawn anew (not scaled up) for screens of twice the density.
    void pictureStrips()
    {
        for (auto [images, size] : { std::pair { LargeHitImages(), 32 }, std::pair { SmallHitImages(), 16 } }) {
            QCOMPARE(images.size(), 6);
            for (const QIcon& icon : images) {
                QImage picture = icon.pixmap(QSize(size, size), 1.0).toImage();
                QCOMPARE(picture.size(), QSize(size, size));
                // The corner belongs to the background and must be fully transparent, while the
                // centre belongs to the picture and must be fully opaque. Together they show that
                // the background colour was removed without taking the drawing with it.
                QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
                QCOMPARE(qAlpha(picture.pixel(size / 2, size / 2)), 255);
                QImage sharp = icon.pixmap(QSize(size, size), 2.0).toImage();
                QCOMPARE(sharp.size(), QSize(size * 2, size * 2));
                QCOMPARE(qAlpha(sharp.pixel(0, 0)), 0);
                // The icon must hold a picture of the double size itself: 64 pixels for the large
                // strip, 32 for the small one.
                QVERIFY(icon.availableSizes().contains(QSize(size * 2, size * 2)));
            }
        }
        // A strip that cannot be loaded gives an empty list, not empty pictures.
        QVERIFY(LoadImageStrip(":/res/none.png", 16, 6).isEmpty());
        // The details show the small picture of a row.
        m_pView->AddHit(MakeHit({ "404 Not Found", "", 404, false, false }));
        QIcon shown = m_pView->Model().data(m_pView->Model().index(0, 0), Qt::DecorationRole).value<QIcon>();
        // Asking with value(0) gives an invalid size when the row has no icon, so that case fails
        // the comparison and does not read past the end of a list.
        QCOMPARE(shown.availableSizes().value(0), QSize(16, 16));
        // The decoration follows the presentation: the same row now gives its picture from the
        // large strip.
        m_pView->SetViewMode(COstrelinView::LVS_ICON);
        shown = m_pView->Model().data(m_pView->Model().index(0, 0), Qt::DecorationRole).value<QIcon>();
        QCOMPARE(shown.availableSizes().value(0), QSize(32, 32));
    }

    void presentations_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("details");
        QTest::addColumn<int>("listMode");
        QTest::addColumn<int>("iconSize");
        QTest::newRow("large icons") << int(COstrelinView::LVS_ICON) << false << int(QListView::IconMode) << 32;
        QTest::newRow("small icons") << int(COstrelinView::LVS_SMALLICON) << false << int(QListView::ListMode) << 16;
        QTest::newRow("list") << int(COstrelinView::LVS_LIST) << false << int(QListView::ListMode) << 16;
        // The details are a tree and have no QListView mode; -1 fills the column and the test does
        // not compare it.
        QTest::newRow("details") << int(COstrelinView::LVS_REPORT) << true << -1 << 16;
    }

    void presentations()
    {
        QFETCH(int, mode);
        QFETCH(bool, details);
        QFETCH(int, listMode);
        QFETCH(int, iconSize);
        m_pView->AddHit(Page("a.html"));
        // Starts from the large icons, so that asking for the details is a real change although a
        // new view already shows them.
        m_pView->SetViewMode(COstrelinView::LVS_ICON);
        m_pView->SetViewMode(static_cast<COstrelinView::ViewMode>(mode));
        QCOMPARE(int(m_pView->GetViewMode()), mode);
        // The details use one widget and the three other presentations share another, which
        // differs only in its list mode and icon size.
        QCOMPARE(m_pView->CurrentList() == m_pView->DetailsList(), details);
        QVERIFY(m_pView->CurrentList()->isVisible());
        if (!details)
            QCOMPARE(int(m_pView->IconList()->viewMode()), listMode);
        QCOMPARE(m_pView->CurrentList()->iconSize(), QSize(iconSize, iconSize));
        QCOMPARE(m_pView->Model().rowCount(), 1); // the same rows in every presentation
    }

    // A name wider than its cell is cut to the cell with an ellipsis, in
    // every presentation with cells; the whole name is in the tooltip.
    void longNamesStayInTheirCells_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("large icons") << int(COstrelinView::LVS_ICON);
        QTest::newRow("small icons") << int(COstrelinView::LVS_SMALLICON);
        QTest::newRow("details") << int(COstrelinView::LVS_REPORT);
    }

    void longNamesStayInTheirCells()
    {
        QFETCH(int, mode);
        const char* longName = "a-very-long-name-of-a-page-that-is-much-wider-than-its-cell.html";
        m_pView->AddHit(Page("short.html"));
        m_pView->AddHit(Page(longName));
        m_pView->SetViewMode(static_cast<COstrelinView::ViewMode>(mode));
        QAbstractItemView* list = m_pView->CurrentList();
        QModelIndex index = m_pView->Model().index(0, 0); // new rows come at the top
        QRect cell = list->visualRect(index);
        // What limits a cell depends on the widget: the width of the first column in the details,
        // the width of a grid cell in the icon presentations.
        int limit = mode == COstrelinView::LVS_REPORT ? m_pView->DetailsList()->header()->sectionSize(0)
                                                      : m_pView->IconList()->gridSize().width();
        QVERIFY2(cell.width() <= limit, qPrintable(QString("%1 > %2").arg(cell.width()).arg(limit)));
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
        QCOMPARE(m_pView->Model().data(index, Qt::ToolTipRole).toString(), QString(longName));
    }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cgi");
        QTest::addColumn<QString>("menu");
        // Edit depends on the extension. With the table and the store from initTestCase, .html,
        // .txt and .sh get it by their type, .png gets it by its edit command, and .gif and a name
        // without an extension have neither.
        QTest::newRow("page") << "target.html" << 200 << false << "Documents: &Open, &Edit, -, &Clear";
        QTest::newRow("text") << "notes.txt" << 200 << false << "Documents: &Open, &Edit, -, &Clear";
        QTest::newRow("script") << "run.sh" << 200 << false << "Documents: &Open, &Edit, -, &Clear";
        QTest::newRow("picture: nothing to edit it with") << "logo.gif" << 200 << false << "Documents: &Open, -, &Clear";
        QTest::newRow("picture with an edit command") << "drawing.png" << 200 << false << "Documents: &Open, &Edit, -, &Clear";
        QTest::newRow("unknown type") << "target" << 200 << false << "Documents: &Open, -, &Clear";
        // A program gets the Executables menu whether its status is 0 or 200, so the program mark
        // is looked at before the status.
        QTest::newRow("program") << "target" << 0 << true << "Executables: &Clear";
        QTest::newRow("program that answered") << "target" << 200 << true << "Executables: &Clear";
        // For the menu too, 206 counts as a document, whereas 304 and 404 give the Status menu,
        // which can only clear.
        QTest::newRow("part of a document") << "target.html" << 206 << false << "Documents: &Open, &Edit, -, &Clear";
        QTest::newRow("status") << "target" << 404 << false << "Status: &Clear";
        QTest::newRow("redirection") << "target" << 304 << false << "Status: &Clear";
    }

    // The pop-up belongs to the row under the cursor, even when another row
    // is the selected one; Edit is offered for text only.
    void contextMenu()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(bool, cgi);
        QFETCH(QString, menu);
        CHitListModel& model = m_pView->Model();
        std::string target = name.toStdString();
        // The target is added first and pushed down to row 1 by selected.html, which is then the
        // selected row.
        model.AddHit(MakeHit({ target.c_str(), "/site/", status, cgi, false }));
        model.AddHit(Page("selected.html"));
        Select({ 0 });
        const CHitDoc* pTarget = model.Hit(1);
        // The check runs during the right click below, so the captured locals are still alive.
        // Should no menu appear the hook would not run, but the comparison of m_menus would then
        // fail.
        m_whileMenuOpen = [&](QMenu&) { QCOMPARE(m_pView->ContextHit(), pTarget); };
        // Calling the handler directly leaves the selection as it is; a real click would first
        // select the row under the cursor.
        m_pView->OnRightClick(RowPoint(1));
        QCOMPARE(m_menus, QStringList { menu });
    }

    // Goes through three ways to get no menu: nothing selected, two rows selected, and one row
    // selected but the cursor below the rows.
    void noMenuWithoutExactlyOneSelectedRow()
    {
        m_pView->AddHit(Page("a.html"));
        m_pView->AddHit(Page("b.html"));
        m_pView->OnRightClick(RowPoint(0));
        Select({ 0, 1 });
        m_pView->OnRightClick(RowPoint(0));
        QVERIFY(m_menus.isEmpty());
        Select({ 0 });
        // Two pixels above the lower edge of the list is well below its two rows.
        m_pView->OnRightClick(QPoint(5, m_pView->DetailsList()->viewport()->height() - 2));
        QVERIFY2(m_menus.isEmpty(), "no row under the cursor");
        QVERIFY(!m_pView->ContextHit());
    }

    // A real right click on a row: Qt selects it, and the pop-up follows.
    void rightClickSelectsAndShows()
    {
        m_pView->AddHit(MakeHit({ "404 Not Found", "", 404, false, false }));
        QWidget* viewport = m_pView->DetailsList()->viewport();
        QTest::mouseClick(viewport, Qt::RightButton, {}, RowPoint(0));
        // The click selects the row, and the event sent after it asks for the pop-up. The order
        // matters, since without a selected row no menu appears. The event carries the point
        // twice, in the viewport and on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, RowPoint(0), viewport->mapToGlobal(RowPoint(0)));
        QApplication::sendEvent(viewport, &event);
        QCOMPARE(m_menus, QStringList { "Status: &Clear" });
    }

    void commandsOfThePopUp_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("launched");
        QTest::addColumn<QStringList>("rowsAfter");
        // The path is folder and name put together, /site/ and b.html. Opening and editing leave
        // the rows alone; Clear takes out the target and leaves a.html.
        QTest::newRow("open") << "&Open" << QStringList { "open /site/b.html" } << QStringList { "b.html", "a.html" };
        QTest::newRow("edit") << "&Edit" << QStringList { "edit /site/b.html" } << QStringList { "b.html", "a.html" };
        QTest::newRow("clear") << "&Clear" << QStringList {} << QStringList { "a.html" };
    }

    void commandsOfThePopUp()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, launched);
        QFETCH(QStringList, rowsAfter);
        m_pView->AddHit(Page("a.html"));
        m_pView->AddHit(Page("b.html"));
        Select({ 0 });
        // Chooses the item by its text, with the & that marks its access key, while the pop-up
        // counts as open. An item missing from the menu triggers nothing, and the comparisons
        // below then fail.
        m_whileMenuOpen = [&](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (action->text() == item)
                    action->trigger();
        };
        m_pView->OnRightClick(RowPoint(0));
        QCOMPARE(m_launched, launched);
        QCOMPARE(Names(m_pView->Model()), rowsAfter);
        // After Open and Edit the target is still remembered although the menu has closed; after
        // Clear its record is gone, so the view must have dropped the pointer.
        const CHitDoc* pExpected = item == "&Clear" ? nullptr : m_pView->Model().Hit(0);
        QCOMPARE(m_pView->ContextHit(), pExpected);
    }

    // A hit that replaces the target's record while the pop-up is open
    // leaves the command without a target.
    void hitWhileThePopUpIsOpen()
    {
        m_pView->AddHit(Page("a.html"));
        Select({ 0 });
        m_whileMenuOpen = [&](QMenu& menu) {
            // The second hit merges into the row and its record takes the place of the one the
            // menu was opened for, so the view has to forget its target here.
            m_pView->AddHit(Page("a.html"));
            QVERIFY(!m_pView->ContextHit());
            // Triggers everything in the menu, Clear included. Without a target none of it may
            // act: nothing is launched, and the row stays with its 2 hits.
            for (QAction* action : menu.actions())
                action->trigger();
        };
        m_pView->OnRightClick(RowPoint(0));
        QCOMPARE(Names(m_pView->Model()), QStringList { "a.html" });
        QVERIFY(m_launched.isEmpty());
        QCOMPARE(m_pView->Model().Hit(0)->m_nHits, 2);
    }

    void doubleClick_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cgi");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QStringList>("launched");
        // Documents, parts of documents and folders open. Programs do not, even after a 200, and
        // neither do statuses, which have no file to show.
        QTest::newRow("document") << 200 << false << false << QStringList { "open /site/x" };
        QTest::newRow("folder") << 200 << false << true << QStringList { "open /site/x" };
        QTest::newRow("program") << 0 << true << false << QStringList {};
        QTest::newRow("program that answered") << 200 << true << false << QStringList {};
        QTest::newRow("part of a document") << 206 << false << false << QStringList { "open /site/x" };
        QTest::newRow("status") << 404 << false << false << QStringList {};
    }

    void doubleClick()
    {
        QFETCH(int, status);
        QFETCH(bool, cgi);
        QFETCH(bool, folder);
        QFETCH(QStringList, launched);
        m_pView->AddHit(MakeHit({ "x", "/site/", status, cgi, folder }));
        QWidget* viewport = m_pView->DetailsList()->viewport();
        // As with a real mouse, a first click comes before the double click; it selects the row
        // that is then opened.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, RowPoint(0));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, RowPoint(0));
        QCOMPARE(m_launched, launched);
    }

    void doubleClickWithTwoSelectedRowsDoesNothing()
    {
        m_pView->AddHit(Page("a.html"));
        m_pView->AddHit(Page("b.html"));
        Select({ 0, 1 });
        // Called directly, since a real click would reduce the selection to the row that was hit.
        m_pView->OnDoubleClick();
        QVERIFY(m_launched.isEmpty());
    }

    // The keyboard does what the mouse does: Enter opens, Shift+F10 shows
    // the pop-up of the current row, Delete clears the selected rows.
    void keys()
    {
        m_pView->AddHit(Page("c.html"));
        m_pView->AddHit(Page("b.html"));
        m_pView->AddHit(Page("a.html"));
        QTreeView* list = m_pView->DetailsList();
        list->setFocus();
        Select({ 0 });
        // Select changes the selection only. Enter and the pop-up key work on the current row,
        // which has to be set as well.
        list->setCurrentIndex(m_pView->Model().index(0, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(m_launched, QStringList { "open /site/a.html" });
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(m_menus, QStringList { "Documents: &Open, &Edit, -, &Clear" });
        // The rows are a, b, c, so the first and the last are selected. Taking out row 0 moves
        // c.html from row 2 to row 1; both must go and b.html must stay, so the removal has to
        // allow for that shift.
        Select({ 0, 2 });
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Names(m_pView->Model()), QStringList { "b.html" });
    }

    void clearView()
    {
        m_pView->AddHit(Page("a.html"));
        m_pView->AddHit(Page("a.html"));
        m_pView->AddHit(MakeHit({ "404 Not Found", "", 404, false, false }));
        // The status row was added last and is on top, which leaves the merged a.html with its 2
        // hits at row 1.
        Select({ 1 });
        // The command empties the list while the pop-up is open on one of its records, so the
        // remembered target has to go together with the rows.
        m_whileMenuOpen = [&](QMenu&) { QVERIFY(m_pView->OnCommand(ID_VIEW_CLEAR)); };
        m_pView->OnRightClick(RowPoint(1));
        QCOMPARE(m_pView->Model().rowCount(), 0);
        QVERIFY(!m_pView->ContextHit());
        m_pView->AddHit(Page("a.html"));
        // A count of 3 here would mean that the cleared record had still been found and merged.
        QCOMPARE(m_pView->Model().Hit(0)->m_nHits, 1); // counts start again
    }

private:
    // Replaces the selection of the details list; an empty list of rows would select nothing. The
    // current row is not touched. The Rows flag extends each index in column 0 to the whole row.
    void Select(std::initializer_list<int> rows)
    {
        QItemSelectionModel* selection = m_pView->DetailsList()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(m_pView->Model().index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The middle of the row's first cell in the coordinates of the details list's viewport, which
    // are those OnRightClick and the mouse calls take. It holds for the present order of rows
    // only, so it is asked for after the hits have been added.
    QPoint RowPoint(int row) const
    {
        return m_pView->DetailsList()->visualRect(m_pView->Model().index(row, 0)).center();
    }

    // Both files are removed when these objects are destroyed, so they are held until the whole
    // run is over.
    std::unique_ptr<QTemporaryFile> m_pTypes;
    std::unique_ptr<QTemporaryFile> m_pStore;
    std::unique_ptr<COstrelinView> m_pView;
    QStringList m_launched;
    QStringList m_menus;
    // Empty unless a test sets it; the presenter calls it after it has noted the menu.
    std::function<void(QMenu&)> m_whileMenuOpen;
    ShellLauncher m_previousLauncher;
};

// Provides main with the application object that widgets need. As the class with Q_OBJECT is
// declared in a source file, its moc output is included here, after the class.
QTEST_MAIN(TestHitList)
#include "test_hit_list.moc"
