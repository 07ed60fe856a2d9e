#pragma once
// The two dialogs of the root-folder check, both captioned "HTTP Root
// Folder": CMissingRootDlg when the folder does not exist (OK creates it)
// and CBadRootDlg when the path is not a folder. Each shows m_strFolder in
// its edit when it opens and reads the edit back into it only on OK.

#include <QDialog>

#include <string>

class QLineEdit;

class CRootFolderDlg : public QDialog {
    Q_OBJECT
public:
    void accept() override;
    QLineEdit* FolderEdit() const { return m_pEdit; }

    std::string m_strFolder;

protected:
    CRootFolderDlg(const QString& text, const QString& okText, const QString& cancelText, QWidget* parent);
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pEdit { nullptr };
};

class CMissingRootDlg : public CRootFolderDlg {
    Q_OBJECT
public:
    explicit CMissingRootDlg(QWidget* parent = nullptr);
};

class CBadRootDlg : public CRootFolderDlg {
    Q_OBJECT
public:
    explicit CBadRootDlg(QWidget* parent = nullptr);
};
