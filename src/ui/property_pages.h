#pragma once
// The pages of the "Server Options" sheet: General (CGenPage), Root Dir
// (CRootPage) and Server Name (CNamePage). A page holds its own copies of
// the settings. Its controls are filled from them the first time it comes to
// the front (OnInitDialog); leaving it reads them back and checks them
// (OnKillActive), refusing to let the user go on with a bad value; confirming
// the sheet (OK or Apply) writes what differs from the document into it and
// marks it modified (OnOK). A page the user never brought to the front
// changes nothing.

#include <QWidget>

#include <string>

class COstrelinDoc;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    CPropertyPage(COstrelinDoc& doc, const QString& caption, QWidget* parent = nullptr);

    const QString& Caption() const { return m_strCaption; }

    // Runs OnInitDialog the first time; the page counts as shown from then on.
    void Create();
    bool IsCreated() const { return m_bCreated; }

    // Reads the controls back into the page's fields and checks them; false
    // (after telling the user) keeps the page in front.
    virtual bool OnKillActive() { return ExchangeFromControls(); }
    // OK or Apply, for every page that has been shown.
    virtual void OnOK() {}
    // Cancel, for every page that has been shown.
    virtual void OnReset() {}

    // A changed page enables the sheet's Apply button.
    void SetModified(bool modified = true);
    bool IsModified() const { return m_bModified; }

signals:
    void modifiedChanged();

protected:
    virtual void OnInitDialog() { ExchangeToControls(); }
    virtual void ExchangeToControls() = 0;
    virtual bool ExchangeFromControls() = 0;

    COstrelinDoc* m_pDoc;

private:
    QString m_strCaption;
    bool m_bCreated { false };
    bool m_bModified { false };
};

class CGenPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CGenPage(COstrelinDoc& doc, QWidget* parent = nullptr);
    void OnOK() override;

    bool m_bDisplayIcons { false };
    bool m_bAllowListing { false };
    bool m_bLogHits { false };

protected:
    void OnInitDialog() override;
    void ExchangeToControls() override;
    bool ExchangeFromControls() override;

private:
    // Icons belong to listings: they can be chosen only while listings are.
    void OnAllowListingClicked();

    QCheckBox* m_pAllowListing;
    QCheckBox* m_pDisplayIcons;
    QCheckBox* m_pLogHits;
};

class CRootPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CRootPage(COstrelinDoc& doc, QWidget* parent = nullptr);
    bool OnKillActive() override;
    void OnOK() override;
    // "&Reset", and Cancel: the edit shows the document's folder again.
    void OnReset() override;

    // The folder as typed.
    std::string m_strRootDir;

protected:
    void ExchangeToControls() override;
    bool ExchangeFromControls() override;

private:
    QLineEdit* m_pRootDir;
    QPushButton* m_pReset;
};

class CNamePage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CNamePage(COstrelinDoc& doc, QWidget* parent = nullptr);
    void OnOK() override;

    std::string m_strServerName;
    // 0: the default server name, 1: this name; -1 before it is loaded.
    int m_nNameChoice { -1 };
    unsigned m_nPort { 0 };

protected:
    void OnInitDialog() override;
    void ExchangeToControls() override;
    bool ExchangeFromControls() override;

private:
    QRadioButton* m_pDefaultName;
    QRadioButton* m_pThisName;
    QLineEdit* m_pServerName;
    QLineEdit* m_pPort;
};

// The texts of a port that is not a number, or one outside 0 to 65535.
extern const char* const kPromptInteger;
extern const char* const kPromptPortRange;

// Reads an unsigned decimal number from 0 to 65535; otherwise the text that
// tells the user what is wrong.
bool ParsePort(const QString& text, unsigned& port, const char*& problem);
