import QtQuick
import BusApp.Texts

CompanyHtmlPage {
    objectName: "aboutUsPage"
    pageName: "about"
    pageTitle: Strings.aboutUs
}
