// The upload page: lists a folder, uploads with progress, downloads, renames or moves, deletes
// and makes folders. Names are always put in as text, never as markup. The server puts the
// page's texts, in the application's language, and the accepted extensions into attributes of
// the body.
"use strict";

let currentFolder = "/";

function $(id) { return document.getElementById(id); }

function pageData(name, fallback) {
  try { return JSON.parse(document.body.dataset[name]); } catch (e) { return fallback; }
}

let texts = null;

// The text for a key, each "%@" filled with the next argument.
function text(key, ...values) {
  texts = texts || pageData("texts", {});
  let result = texts[key] || key;
  for (const value of values) result = result.replace("%@", String(value));
  return result;
}

function showStatus(message) { $("status").textContent = message || ""; }

function joinPath(folder, name) {
  return (folder.endsWith("/") ? folder : folder + "/") + name;
}

function sizeText(bytes) {
  const units = ["B", "KB", "MB", "GB", "TB"];
  let value = bytes, unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  return (unit === 0 ? value : value.toFixed(1)) + " " + units[unit];
}

function dateText(iso) {
  const date = new Date(iso);
  if (isNaN(date.getTime())) return "";
  return date.toLocaleString(document.documentElement.lang || undefined, { dateStyle: "medium", timeStyle: "short" });
}

// What a refused or failed request tells the user; status 0 means no answer came.
function failureText(status) {
  switch (status) {
    case 0: return text("UPLOAD_PAGE_CONNECTION_LOST");
    case 403: return text("UPLOAD_PAGE_NOT_ALLOWED");
    case 404: return text("UPLOAD_PAGE_NOT_FOUND");
    case 409: return text("UPLOAD_PAGE_NAME_TAKEN");
    case 507: return text("UPLOAD_PAGE_NO_SPACE");
    default: return text("UPLOAD_PAGE_SERVER_ERROR", status);
  }
}

// Why the server would refuse a file of this name, or nothing; the same rules as the server's,
// checked before a byte is sent.
function refusalOf(name) {
  if (name.startsWith(".")) return text("UPLOAD_PAGE_DOT_REFUSED");
  const accepted = pageData("extensions", []);
  if (accepted.length === 0) return null;
  const dot = name.lastIndexOf(".");
  const extension = dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
  return accepted.some((item) => item.toLowerCase() === extension) ? null : text("UPLOAD_PAGE_TYPE_REFUSED");
}

function post(endpoint, fields) {
  const body = new URLSearchParams(fields);
  return fetch(endpoint, { method: "POST", body: body })
    .catch(() => { throw new Error(failureText(0)); })
    .then((response) => {
      if (!response.ok) throw new Error(failureText(response.status));
      return response.json().catch(() => ({}));
    });
}

function button(label, action) {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = label;
  element.addEventListener("click", action);
  return element;
}

function cell(className, content) {
  const element = document.createElement("td");
  element.className = className;
  element.textContent = content;
  return element;
}

function renderCrumbs() {
  const nav = $("crumbs");
  nav.textContent = "";
  const parts = currentFolder.split("/").filter((part) => part.length > 0);
  const link = (label, folder) => {
    const a = document.createElement("a");
    a.href = "#";
    a.textContent = label;
    a.addEventListener("click", (event) => { event.preventDefault(); openFolder(folder); });
    return a;
  };
  nav.appendChild(link(text("UPLOAD_PAGE_ALL_FILES"), "/"));
  let folder = "";
  for (const part of parts) {
    folder += "/" + part;
    const sep = document.createElement("span");
    sep.className = "sep";
    sep.textContent = "/";
    nav.appendChild(sep);
    nav.appendChild(link(part, folder));
  }
}

function renderListing(items) {
  const body = document.querySelector("#listing tbody");
  body.textContent = "";
  if (items.length === 0) {
    const row = document.createElement("tr");
    const empty = cell("empty", text("UPLOAD_PAGE_EMPTY"));
    empty.colSpan = 4;
    row.appendChild(empty);
    body.appendChild(row);
  }
  for (const item of items) {
    const row = document.createElement("tr");
    const name = document.createElement("td");
    name.className = "name";
    const link = document.createElement("a");
    link.textContent = item.isDirectory ? item.name + "/" : item.name;
    if (item.isDirectory) {
      link.href = "#";
      link.addEventListener("click", (event) => { event.preventDefault(); openFolder(item.path); });
    } else {
      link.href = "/download?path=" + encodeURIComponent(item.path);
    }
    name.appendChild(link);
    const tools = document.createElement("td");
    tools.className = "tools";
    tools.appendChild(button(text("UPLOAD_PAGE_MOVE"), () => moveItem(item)));
    tools.appendChild(button(text("UPLOAD_PAGE_DELETE"), () => deleteItem(item)));
    row.append(name, cell("size", item.isDirectory ? "" : sizeText(item.size)), cell("modified", dateText(item.modified)), tools);
    body.appendChild(row);
  }
}

function openFolder(folder) {
  currentFolder = folder || "/";
  renderCrumbs();
  return fetch("/list?path=" + encodeURIComponent(currentFolder))
    .then((response) => {
      if (!response.ok) throw new Error(failureText(response.status));
      return response.json();
    }, () => { throw new Error(failureText(0)); })
    .then(renderListing)
    .catch((error) => showStatus(error.message));
}

function moveItem(item) {
  const target = window.prompt(text("UPLOAD_PAGE_MOVE_PROMPT"), item.path);
  if (!target || target === item.path) return;
  const newPath = target.startsWith("/") ? target : joinPath(currentFolder, target);
  post("/move", { oldPath: item.path, newPath: newPath })
    .then(() => openFolder(currentFolder))
    .catch((error) => showStatus(error.message));
}

function deleteItem(item) {
  if (!window.confirm(text("UPLOAD_PAGE_DELETE_CONFIRM", item.name))) return;
  post("/delete", { path: item.path })
    .then(() => openFolder(currentFolder))
    .catch((error) => showStatus(error.message));
}

function newFolder() {
  const name = window.prompt(text("UPLOAD_PAGE_FOLDER_PROMPT"));
  if (!name) return;
  post("/create", { path: joinPath(currentFolder, name) })
    .then(() => openFolder(currentFolder))
    .catch((error) => showStatus(error.message));
}

// One row per file: its name, a progress bar while it is sent, and what became of it. A failed
// file keeps its row, marked failed and without the bar, which would show the bytes sent and
// not whether they were kept.
function transferRow(name) {
  const row = document.createElement("li");
  const label = document.createElement("span");
  label.className = "file";
  label.textContent = name;
  const bar = document.createElement("progress");
  bar.max = 100;
  bar.value = 0;
  const state = document.createElement("span");
  state.className = "state";
  state.textContent = text("UPLOAD_PAGE_UPLOADING", 0);
  row.append(label, bar, state);
  $("transfers").appendChild(row);
  return {
    progress(percent) { bar.value = percent; state.textContent = text("UPLOAD_PAGE_UPLOADING", percent); },
    fail(reason) {
      bar.remove();
      row.classList.add("failed");
      state.textContent = text("UPLOAD_PAGE_FAILED", reason);
    },
    done() { row.remove(); },
  };
}

function uploadFile(file) {
  const row = transferRow(file.name);
  const refusal = refusalOf(file.name);
  if (refusal) {
    row.fail(refusal);
    return Promise.resolve();
  }
  const form = new FormData();
  form.append("path", currentFolder); // before the file: the server reads it first
  form.append("files[]", file, file.name);
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open("POST", "/upload");
    request.upload.addEventListener("progress", (event) => {
      if (event.lengthComputable) row.progress(Math.round((event.loaded / event.total) * 100));
    });
    request.addEventListener("load", () => {
      if (request.status === 200) row.done();
      else row.fail(request.status === 403 ? text("UPLOAD_PAGE_FILE_REFUSED") : failureText(request.status));
      resolve();
    });
    request.addEventListener("error", () => { row.fail(failureText(0)); resolve(); });
    request.send(form);
  });
}

function uploadSelected() {
  const files = Array.from($("files").files);
  $("files").value = "";
  showStatus("");
  Promise.all(files.map(uploadFile)).then(() => openFolder(currentFolder));
}

document.addEventListener("DOMContentLoaded", () => {
  $("files").addEventListener("change", uploadSelected);
  $("newFolder").addEventListener("click", newFolder);
  $("refresh").addEventListener("click", () => openFolder(currentFolder));
  openFolder("/");
});
