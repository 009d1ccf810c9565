import QtQuick
import BusApp.Texts

CompanyHtmlPage {
    objectName: "termsPage"
    pageName: "terms"
    pageTitle: Strings.termsAndCondition
}
