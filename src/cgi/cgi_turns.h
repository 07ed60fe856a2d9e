#pragma once
// The turns of programs. At most a bounded number of programs run at once
// (the setting "maxPrograms" of section OPTIONS, by default four for each
// processor the server may run on); the requests beyond it wait in arrival
// order for a running program to end, and beyond the waiting room they are
// refused. A program counts from its start until its end is seen, not while
// its output is still on the way to a slow client.
//
// The turns hold no reference of their own: a waiting connection keeps the
// reference of its pending answer, and leaves the line when its client goes.
// Loop thread only.

#include <cstddef>

class CCgiClient;

// Waiting requests at most, unless a test asks for another room.
constexpr size_t kCgiWaitingRoom = 4096;

// The number of programs allowed at once: the setting when it is a positive
// number, else four per processor.
int CgiProgramLimit();

// A program may start now: a turn is free and nobody waits for one.
bool CgiTurnFree();
// Puts the connection at the end of the line; false when the room is full.
bool CgiWaitForTurn(CCgiClient* pClient);
// Takes a connection whose client has gone out of the line.
void CgiLeaveLine(CCgiClient* pClient);

// A program has started, or has been seen to end (or failed to start after
// it was counted). An end gives the turn to the connections waiting first.
void CgiProgramStarted();
void CgiProgramEnded();

int CgiProgramsRunning();
size_t CgiWaitingCount();
// For tests: the room of the line.
void SetCgiWaitingRoom(size_t room);
