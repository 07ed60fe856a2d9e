#pragma once
// CServerOptionsSheet: the "Server Options" property sheet, with the
// General, Root Dir and Server Name pages and the OK, Cancel and Apply
// buttons. Leaving a page checks it first; OK and Apply confirm every page
// that has been shown (Apply keeps the sheet open); Cancel stores nothing
// that was not applied already. Apply is enabled while a page has changes
// not yet applied.

#include <QDialog>

#include "document/ostrelin_doc.h"

class CGenPage;
class CNamePage;
class CPropertyPage;
class CRootPage;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class CServerOptionsSheet : public QDialog {
    Q_OBJECT
public:
    CServerOptionsSheet(COstrelinDoc& doc, const CServerOptions& options, QWidget* parent = nullptr);

    // OK: confirms and closes, unless the page in front refuses to be left.
    void accept() override;
    // Cancel: the shown pages are reset and the sheet closes.
    void reject() override;
    // Apply: confirms and stays open; false when the page in front refused.
    bool Apply();

    QTabWidget* Tabs() const { return m_pTabs; }
    QPushButton* ApplyButton() const;
    CNamePage* NamePage() const { return m_pNamePage; }

protected:
    // Refuses a change of page asked for by a click on a tab or a key
    // (Ctrl+Tab and the like) before it happens, so that the page's message
    // is shown over the page it is about.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page a tab click or key would bring to the front, or -1.
    int PageAskedFor(QObject* watched, QEvent* event) const;
    void OnTabChanged(int index);
    void UpdateApplyButton();
    CPropertyPage* Page(int index) const;

    QTabWidget* m_pTabs;
    QDialogButtonBox* m_pButtons;
    CGenPage* m_pGenPage;
    CRootPage* m_pRootPage;
    CNamePage* m_pNamePage;
    int m_nCurrent { 0 };
    bool m_bTurningBack { false };
    // The page in front has just been checked for the change under way.
    bool m_bLeaveChecked { false };
};

// Runs the sheet modally over the parent window: the window's Properties.
void RunServerOptionsSheet(COstrelinDoc& doc, const CServerOptions& options, QWidget* parent);
