// Hit records and the hit queue: what a row shows for a request, when two
// records share a row, and how the queue keeps and releases requests.

#include <gtest/gtest.h>

#include "document/hit_doc.h"
#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "platform/file_system.h"

namespace {

// The caller gets the request with one reference and must give it up with DecRef. In the queue
// tests that reference plays the part of the connection. The archive attribute marks an ordinary
// file, not a folder.
CRequest* MakeRequest(int status, const std::string& file, int kind = CGI_NONE)
{
    auto* r = new CRequest;
    r->m_nStatus = status;
    r->m_strFilePath = file;
    r->m_strUrl = "/u";
    r->m_nCgiKind = kind;
    r->m_dwFileAttr = FILE_ATTRIBUTE_ARCHIVE;
    return r;
}

TEST(HitDoc, RecordsFromRequests)
{
    CRequest* page = MakeRequest(200, "/site/docs/Index.html");
    page->m_mapHeaders["referer"] = "http://x/";
    CHitDoc doc(*page);
    EXPECT_EQ(doc.m_strName, "Index.html");
    EXPECT_EQ(doc.m_strFolder, "/site/docs/");
    EXPECT_EQ(doc.m_strReferer, "http://x/");
    EXPECT_TRUE(doc.IsDocument());

    CRequest* missing = MakeRequest(404, "/site/x");
    // For a 404 the row shows the status text in place of the file name and leaves the folder
    // empty, though the request has a path.
    CHitDoc status(*missing);
    EXPECT_EQ(status.m_strName, "404 Not Found");
    EXPECT_EQ(status.m_strFolder, "");
    EXPECT_FALSE(status.m_bFolder);

    CRequest* program = MakeRequest(0, "/site/cgi-bin/t.pl", CGI_PROGRAM);
    CHitDoc cgi(*program);
    EXPECT_TRUE(cgi.IsDocument()) << "a program still running counts as a document";
    EXPECT_EQ(cgi.m_strName, "t.pl");

    CHitDoc bare;
    // The path is split after its last slash, so a trailing slash leaves the name empty. Without a
    // slash, both parts stay empty.
    bare.SetPath("/site/folder/");
    EXPECT_EQ(bare.m_strName, "");
    EXPECT_EQ(bare.m_strFolder, "/site/folder/");
    CHitDoc none;
    none.SetPath("nofolder");
    EXPECT_EQ(none.m_strName, "");
    EXPECT_EQ(none.m_strFolder, "");

    // Folder and name both differ in case from the first request, and the two still share a row.
    CRequest* other = MakeRequest(200, "/SITE/docs/index.HTML");
    EXPECT_TRUE(CHitDoc(*other).SameRow(doc));
    CRequest* elsewhere = MakeRequest(200, "/site/other/index.html");
    EXPECT_FALSE(CHitDoc(*elsewhere).SameRow(doc));
    for (CRequest* r : { page, missing, program, other, elsewhere })
        r->DecRef();
}

// Notes the requests it is told of without taking a reference, so it does not disturb the counts
// the test checks. The hint is tested first because the pointer is taken as a request only for
// HINT_HIT.
class Recorder : public CView {
public:
    void OnUpdate(CView*, long lHint, void* pHint) override
    {
        if (lHint == HINT_HIT)
            m_seen.push_back(static_cast<CRequest*>(pHint));
    }
    std::vector<CRequest*> m_seen;
};

TEST(HitQueue, KeepsRequestsUntilTheirConnectionHasFinished)
{
    // Counts are compared with this start value, so requests alive from elsewhere do not matter.
    // The inner block ends the document's life before the last comparison.
    long before = CRequest::LiveCount();
    {
        COstrelinDoc doc;
        Recorder view;
        doc.AddView(&view);
        CRequest* slow = MakeRequest(200, "/s/big");
        CRequest* quick = MakeRequest(200, "/s/small");
        doc.ReportHit(slow);
        doc.ReportHit(quick);
        ASSERT_EQ(view.m_seen.size(), 2u) << "views hear of a hit at once";
        // One reference is the maker's and the other the queue's.
        EXPECT_EQ(slow->m_nRefCount, 2);

        // The connections end; the quick one finishes first.
        quick->m_bFinished = true;
        quick->DecRef();
        // Each call deals with the head of the queue: slow, quick becomes quick, slow, and the
        // next call leaves slow alone. Both return true because something is still queued.
        EXPECT_TRUE(doc.ProcessHitQueue()); // slow is moved to the tail
        EXPECT_TRUE(doc.ProcessHitQueue()); // quick is released
        EXPECT_EQ(doc.HitQueueLength(), 1u);
        EXPECT_EQ(CRequest::LiveCount(), before + 1);

        // A request still queued when the document goes is released unlogged.
        slow->m_bFinished = true;
        slow->DecRef();
        EXPECT_EQ(slow->m_nRefCount, 1);
        // The view is declared after the document and so is destroyed before it; it must be taken
        // off the document's list first.
        doc.RemoveView(&view);
    }
    EXPECT_EQ(CRequest::LiveCount(), before);
}

TEST(HitQueue, EmptyQueueAsksForNoMoreIdle)
{
    // The result tells the idle step whether to call again: false for a queue that was empty, and
    // also when this call emptied it.
    COstrelinDoc doc;
    EXPECT_FALSE(doc.ProcessHitQueue());
    CRequest* r = MakeRequest(200, "/s/a");
    doc.ReportHit(r);
    r->m_bFinished = true;
    r->DecRef();
    EXPECT_FALSE(doc.ProcessHitQueue()) << "the last request released leaves nothing to do";
}

} // namespace
