#pragma once
// Folder listings are built on a worker thread of their own: reading and
// formatting a folder of a hundred thousand names takes a good part of a
// second, which the loop must spend serving other connections. The same
// worker reads a folder's names for the mapping's lookups without regard to
// case. What the page
// is made from is copied over to the worker, which shares nothing else with
// the loop; the finished page comes back on the loop thread through a libuv
// async handle that each listing has for itself.

#include <cstdint>
#include <functional>
#include <string>

#include "content/folder_listing.h"

class CListingJob;

// A finished page: in memory when it is small, else in an unlinked temporary
// file of nFileSize bytes read from its start (nFile; the receiver owns it),
// so that a page of many megabytes costs no memory while it is sent and goes
// out as a file does. Either way its bytes are those of BuildFolderListing.
struct CListingPage {
    std::string strText;
    int nFile { -1 };
    uint64_t nFileSize { 0 };
};
constexpr size_t kListingInMemory = 64 * 1024;

// Starts building the page; onDone gets it on the loop thread, in a later
// pass of the loop, unless the listing is cancelled first.
CListingJob* StartListing(CListingSource source, std::function<void(CListingPage&&)> onDone);

// Reads the names of a folder on the worker, for the server's cache of names
// without regard to case (platform/folder_names.h): the first request for a
// folder of 100,000 names would otherwise hold the loop while they are read.
// onKept runs on the loop thread once the cache has them (or once the
// folder has turned out unreadable), in a later pass of the loop. nullptr,
// with nothing started, when the worker cannot answer back; the caller then
// reads the names itself.
CListingJob* ReadFolderNames(std::string folder, std::function<void()> onKept);

// The page or the names are no longer wanted: onDone or onKept will not be
// called, and the worker skips the job if it has not started it yet. The job
// frees itself.
void CancelListing(CListingJob* pJob);
