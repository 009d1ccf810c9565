import QtQuick
import BusApp.Texts

CompanyHtmlPage {
    objectName: "cookiesPage"
    pageName: "cookies"
    pageTitle: Strings.cookiesMenuItem
}
