// The upload page: lists a folder, uploads with progress, downloads, renames or moves, deletes
// and makes folders. Names are always put in as text, never as markup.
"use strict";

let currentFolder = "/";

function $(id) { return document.getElementById(id); }

function showStatus(text) { $("status").textContent = text || ""; }

function joinPath(folder, name) {
  return (folder.endsWith("/") ? folder : folder + "/") + name;
}

function sizeText(bytes) {
  const units = ["B", "KB", "MB", "GB", "TB"];
  let value = bytes, unit = 0;
  while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
  return (unit === 0 ? value : value.toFixed(1)) + " " + units[unit];
}

function post(endpoint, fields) {
  const body = new URLSearchParams(fields);
  return fetch(endpoint, { method: "POST", body: body }).then(async (response) => {
    const answer = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(answer.error || response.statusText);
    return answer;
  });
}

function button(text, action) {
  const element = document.createElement("button");
  element.type = "button";
  element.textContent = text;
  element.addEventListener("click", action);
  return element;
}

function renderCrumbs() {
  const nav = $("crumbs");
  nav.textContent = "";
  const parts = currentFolder.split("/").filter((part) => part.length > 0);
  const link = (text, folder) => {
    const a = document.createElement("a");
    a.href = "#";
    a.textContent = text;
    a.addEventListener("click", (event) => { event.preventDefault(); openFolder(folder); });
    return a;
  };
  nav.appendChild(link("Home", "/"));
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
  for (const item of items) {
    const row = document.createElement("tr");
    const name = document.createElement("td");
    const link = document.createElement("a");
    link.textContent = item.isDirectory ? item.name + "/" : item.name;
    if (item.isDirectory) {
      link.href = "#";
      link.addEventListener("click", (event) => { event.preventDefault(); openFolder(item.path); });
    } else {
      link.href = "/download?path=" + encodeURIComponent(item.path);
    }
    name.appendChild(link);
    const size = document.createElement("td");
    size.className = "size";
    size.textContent = item.isDirectory ? "" : sizeText(item.size);
    const tools = document.createElement("td");
    tools.className = "tools";
    tools.appendChild(button("Move", () => moveItem(item)));
    tools.appendChild(button("Delete", () => deleteItem(item)));
    row.append(name, size, tools);
    body.appendChild(row);
  }
}

function openFolder(folder) {
  currentFolder = folder || "/";
  renderCrumbs();
  return fetch("/list?path=" + encodeURIComponent(currentFolder))
    .then((response) => response.json())
    .then((items) => { if (Array.isArray(items)) renderListing(items); else showStatus(items.error); })
    .catch((error) => showStatus(error.message));
}

function moveItem(item) {
  const target = window.prompt("New path", item.path);
  if (!target || target === item.path) return;
  const newPath = target.startsWith("/") ? target : joinPath(currentFolder, target);
  post("/move", { oldPath: item.path, newPath: newPath })
    .then(() => openFolder(currentFolder))
    .catch((error) => showStatus(error.message));
}

function deleteItem(item) {
  if (!window.confirm("Delete " + item.name + "?")) return;
  post("/delete", { path: item.path })
    .then(() => openFolder(currentFolder))
    .catch((error) => showStatus(error.message));
}

function newFolder() {
  const name = window.prompt("Folder name");
  if (!name) return;
  post("/create", { path: joinPath(currentFolder, name) })
    .then(() => openFolder(currentFolder))
    .catch((error) => showStatus(error.message));
}

function uploadFile(file) {
  const row = document.createElement("li");
  const label = document.createElement("span");
  label.textContent = file.name;
  const bar = document.createElement("progress");
  bar.max = 100;
  bar.value = 0;
  row.append(label, bar);
  $("transfers").appendChild(row);

  const form = new FormData();
  form.append("path", currentFolder); // before the file: the server reads it first
  form.append("files[]", file, file.name);
  return new Promise((resolve) => {
    const request = new XMLHttpRequest();
    request.open("POST", "/upload");
    request.upload.addEventListener("progress", (event) => {
      if (event.lengthComputable) bar.value = Math.round((event.loaded / event.total) * 100);
    });
    request.addEventListener("load", () => {
      if (request.status === 200) {
        bar.value = 100;
        row.remove();
      } else {
        let message = request.statusText;
        try { message = JSON.parse(request.responseText).error || message; } catch (e) { /* plain text */ }
        label.textContent = file.name + ": " + message;
      }
      resolve();
    });
    request.addEventListener("error", () => { label.textContent = file.name + ": failed"; resolve(); });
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
