// The application's desktop icon (packaging/icons), drawn from the package's art.
export { buildAppIcon as build } from "../lib/appicon.mjs";
